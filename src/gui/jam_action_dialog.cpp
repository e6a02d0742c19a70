// The action choice dialog: a label, the list of actions, OK and Cancel.
#include "gui/jam_action_dialog.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "gui/scaled_pixels.hpp"

namespace tapsmith::gui {

JamActionDialog::JamActionDialog(double scale, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    auto px = [scale](int v) { return scaled_pixels(v, scale); };
    setObjectName("jam_action_form");
    setWindowTitle("JAM / STAPL ACTIONS ...");
    setFixedSize(px(379), px(130));

    auto* hint = new QLabel("Choose what action to perform ... or hit cancel", this);
    QFont font = hint->font();
    font.setPixelSize(px(16));
    hint->setFont(font);
    hint->setGeometry(px(20), px(16), std::max(px(322), hint->sizeHint().width()), px(20));
    jam_action_label = new QLabel("Actions:", this);
    jam_action_label->setObjectName("jam_action_label");
    jam_action_label->move(px(39), px(52));
    jam_action_label->adjustSize();
    jam_action_combo = new QComboBox(this);
    jam_action_combo->setObjectName("jam_action_combo");
    jam_action_combo->setGeometry(px(104), px(48), px(193), px(21));
    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(px(80), px(84), px(75), px(25));
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(px(204), px(84), px(75), px(25));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tapsmith::gui
