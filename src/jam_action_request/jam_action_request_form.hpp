// Tjam_action_request_form: the dialog that asks for the action when a file names none.
#pragma once

#include <QDialog>

class QLineEdit;

namespace tapsmith::gui {

class Tjam_action_request_form : public QDialog {
    Q_OBJECT
public:
    Tjam_action_request_form(double scale, QWidget* parent);

    QLineEdit* jam_action_edit = nullptr;  // keeps its text between uses
};

}  // namespace tapsmith::gui
