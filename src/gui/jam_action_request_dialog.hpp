// JamActionRequestDialog: the dialog that asks for the action when a file names none.
#pragma once

#include <QDialog>

class QLineEdit;

namespace tapsmith::gui {

class JamActionRequestDialog : public QDialog {
    Q_OBJECT
public:
    JamActionRequestDialog(double scale, QWidget* parent);

    QLineEdit* jam_action_edit = nullptr;  // keeps its text between uses
};

}  // namespace tapsmith::gui
