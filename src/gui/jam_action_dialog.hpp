// JamActionDialog: the dialog that lets the operator choose one of a JAM/STAPL file's actions.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;

namespace tapsmith::gui {

class JamActionDialog : public QDialog {
    Q_OBJECT
public:
    JamActionDialog(double scale, QWidget* parent);

    QLabel* jam_action_label = nullptr;
    QComboBox* jam_action_combo = nullptr;  // the names in file order
};

}  // namespace tapsmith::gui
