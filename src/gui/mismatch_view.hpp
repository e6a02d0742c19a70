// MismatchView: the bits of a scan that failed for good, opened from its lines in the report.
#pragma once

#include <QDialog>

#include "jtag/scan_mismatch.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tapsmith::gui {

// Shows a record as mismatch_rows_text lays it out (each part's length and the ranges that
// differ, then expected, mask and captured bits under a ruler), the differing bits marked in
// red, with the count of differing bits above. Copy as text puts the rows on the clipboard.
// Not modal: the report stays usable while it is open.
class MismatchView : public QDialog {
    Q_OBJECT
public:
    MismatchView(double scale, QWidget* parent = nullptr);

    // Shows `mismatch` (its bits are copied into the view; the record need not outlive it).
    void show_mismatch(const jtag::ScanMismatch& mismatch);

    QLabel* count_label = nullptr;
    QPlainTextEdit* bits_text = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* close_button = nullptr;

private:
    // Red behind each marked bit: the captured and expected rows above a "differ" row, or the
    // first try's row above its own "differ" row.
    void mark_differing_bits();
    // Wide enough for the longest line (the head lines grow with the ranges that differ and the
    // device's name), as far as the screen allows.
    void fit_widest_line();
};

}  // namespace tapsmith::gui
