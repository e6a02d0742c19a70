// VerdictPanel: the verdict of the latest run on the Program page, large and in its colour.
#pragma once

#include <QFrame>

#include "gui/verdict.hpp"

class QLabel;

namespace tapsmith::gui {

// A coloured band with the verdict's word in large bold letters and its detail line below.
// Empty (no colour, no text, the same height) before the first run and while one is going.
class VerdictPanel : public QFrame {
    Q_OBJECT
public:
    explicit VerdictPanel(double scale, QWidget* parent = nullptr);

    void show_verdict(const Verdict& verdict);
    void clear() { show_verdict({}); }
    VerdictKind kind() const { return kind_; }
    // The band's colour for `kind`; invalid for None.
    static QColor colour_of(VerdictKind kind);

    QLabel* title_label = nullptr;
    QLabel* detail_label = nullptr;

private:
    VerdictKind kind_ = VerdictKind::None;
};

}  // namespace tapsmith::gui
