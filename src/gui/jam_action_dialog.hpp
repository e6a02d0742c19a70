// JamActionDialog: the dialog that lets the operator choose one of a JAM/STAPL file's actions
// and, for the action chosen, switch its OPTIONAL and RECOMMENDED procedures.
#pragma once

#include <QDialog>
#include <cstddef>
#include <vector>

#include "jam/jam_dialogs.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tapsmith::gui {

class JamActionDialog : public QDialog {
    Q_OBJECT
public:
    JamActionDialog(double scale, QWidget* parent);

    // The switchable procedures of each action, in the order of the combo's names. The check
    // boxes show those of the action selected in the combo and keep what the operator changed
    // while the dialog is open; an action beyond the list has none. With none for every action
    // the dialog has its plain size; otherwise it grows to fit the action with the most.
    void set_procedures(std::vector<std::vector<jam::ProcedureSwitch>> per_action);
    // The switches of action `index` as the check boxes left them; empty for none.
    std::vector<jam::ProcedureSwitch> procedures_of(std::size_t index) const;

    // Rows shown before the check boxes scroll.
    static constexpr int max_visible_rows = 12;

    QLabel* jam_action_label = nullptr;
    QComboBox* jam_action_combo = nullptr;  // the names in file order
    QLabel* jam_procedures_label = nullptr;
    QScrollArea* jam_procedures_area = nullptr;  // the check boxes of the selected action
    QLabel* jam_no_procedures_label = nullptr;   // shown for an action without switches

private:
    int px(int pixels) const;
    void show_procedures_of(int index);
    void place(int rows, int procedures_width);

    double scale_;
    QLabel* hint_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<std::vector<jam::ProcedureSwitch>> per_action_;
    std::vector<QCheckBox*> boxes_;  // of the action shown
};

}  // namespace tapsmith::gui
