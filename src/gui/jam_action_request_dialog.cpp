// The action request dialog: a label, an edit box, OK and Cancel; no system menu.
#include "gui/jam_action_request_dialog.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "gui/scaled_pixels.hpp"

namespace tapsmith::gui {

JamActionRequestDialog::JamActionRequestDialog(double scale, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    auto px = [scale](int v) { return scaled_pixels(v, scale); };
    setObjectName("jam_action_request_form");
    setWindowTitle("JAM / STAPL ACTION REQUEST");
    setFixedSize(px(278), px(110));

    auto* prompt = new QLabel("ENTER THE ACTION IN THE FILE TO EXECUTE:", this);
    prompt->move(px(12), px(12));
    prompt->adjustSize();
    if (prompt->width() + px(12) > width()) setFixedSize(prompt->width() + px(24), height());
    jam_action_edit = new QLineEdit(this);
    jam_action_edit->setObjectName("jam_action_edit");
    jam_action_edit->setGeometry(px(16), px(32), px(233), px(21));
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(px(36), px(68), px(75), px(25));
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(px(152), px(68), px(75), px(25));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tapsmith::gui
