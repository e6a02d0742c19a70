// The action choice dialog: a label, the list of actions, the procedures of the action chosen
// that the operator may switch, OK and Cancel.
#include "gui/jam_action_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/scaled_pixels.hpp"

namespace tapsmith::gui {

namespace {

constexpr int row_height = 20;

QString switch_text(const jam::ProcedureSwitch& procedure) {
    return QString::fromStdString(procedure.name) + (procedure.recommended ? " (recommended)" : " (optional)");
}

}  // namespace

JamActionDialog::JamActionDialog(double scale, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), scale_(scale) {
    setObjectName("jam_action_form");
    setWindowTitle("JAM / STAPL ACTIONS ...");

    hint_ = new QLabel("Choose what action to perform ... or hit cancel", this);
    QFont font = hint_->font();
    font.setPixelSize(px(16));
    hint_->setFont(font);
    hint_->setGeometry(px(20), px(16), std::max(px(322), hint_->sizeHint().width()), px(20));
    jam_action_label = new QLabel("Actions:", this);
    jam_action_label->setObjectName("jam_action_label");
    jam_action_label->move(px(39), px(52));
    jam_action_label->adjustSize();
    jam_action_combo = new QComboBox(this);
    jam_action_combo->setObjectName("jam_action_combo");
    jam_action_combo->setGeometry(px(104), px(48), px(193), px(21));
    jam_procedures_label = new QLabel("Procedures:", this);
    jam_procedures_label->setObjectName("jam_procedures_label");
    jam_procedures_label->adjustSize();
    jam_procedures_area = new QScrollArea(this);
    jam_procedures_area->setObjectName("jam_procedures_area");
    jam_procedures_area->setFrameShape(QFrame::NoFrame);
    jam_procedures_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    jam_procedures_area->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* rows_layout = new QVBoxLayout(rows);
    rows_layout->setContentsMargins(0, 0, 0, 0);
    rows_layout->setSpacing(0);
    jam_no_procedures_label = new QLabel("(none to switch)", rows);
    jam_no_procedures_label->setObjectName("jam_no_procedures_label");
    jam_no_procedures_label->setEnabled(false);
    jam_no_procedures_label->setFixedHeight(px(row_height));
    rows_layout->addWidget(jam_no_procedures_label);
    rows_layout->addStretch(1);
    jam_procedures_area->setWidget(rows);
    ok_ = new QPushButton("OK", this);
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(jam_action_combo, &QComboBox::currentIndexChanged, this, [this](int index) { show_procedures_of(index); });
    place(0, 0);
}

int JamActionDialog::px(int pixels) const { return scaled_pixels(pixels, scale_); }

void JamActionDialog::set_procedures(std::vector<std::vector<jam::ProcedureSwitch>> per_action) {
    per_action_ = std::move(per_action);
    std::size_t rows = 0;
    int widest = 0;
    QCheckBox probe;
    for (const std::vector<jam::ProcedureSwitch>& action : per_action_) {
        rows = std::max(rows, action.size());
        for (const jam::ProcedureSwitch& procedure : action) {
            probe.setText(switch_text(procedure));
            widest = std::max(widest, probe.sizeHint().width());
        }
    }
    if (rows > 0) widest = std::max(widest, jam_no_procedures_label->sizeHint().width());
    place(static_cast<int>(std::min<std::size_t>(rows, INT32_MAX)), widest);
    show_procedures_of(jam_action_combo->currentIndex());
}

std::vector<jam::ProcedureSwitch> JamActionDialog::procedures_of(std::size_t index) const {
    return index < per_action_.size() ? per_action_[index] : std::vector<jam::ProcedureSwitch>{};
}

void JamActionDialog::show_procedures_of(int index) {
    for (QCheckBox* box : boxes_) delete box;
    boxes_.clear();
    const bool known = index >= 0 && static_cast<std::size_t>(index) < per_action_.size();
    const std::size_t count = known ? per_action_[static_cast<std::size_t>(index)].size() : 0;
    auto* layout = static_cast<QVBoxLayout*>(jam_procedures_area->widget()->layout());
    QWidget* previous = jam_action_combo;
    for (std::size_t i = 0; i < count; ++i) {
        const jam::ProcedureSwitch& procedure = per_action_[static_cast<std::size_t>(index)][i];
        auto* box = new QCheckBox(switch_text(procedure), jam_procedures_area->widget());
        box->setObjectName(QString::fromStdString("jam_procedure_" + procedure.name));
        box->setChecked(procedure.on);
        box->setFixedHeight(px(row_height));
        box->setToolTip(procedure.recommended ? "Runs unless switched off" : "Runs only when switched on");
        layout->insertWidget(static_cast<int>(i), box);
        connect(box, &QCheckBox::toggled, this, [this, index, i](bool on) {
            if (static_cast<std::size_t>(index) < per_action_.size() &&
                i < per_action_[static_cast<std::size_t>(index)].size())
                per_action_[static_cast<std::size_t>(index)][i].on = on;
        });
        setTabOrder(previous, box);
        previous = box;
        boxes_.push_back(box);
    }
    setTabOrder(previous, ok_);
    setTabOrder(ok_, cancel_);
    jam_no_procedures_label->setVisible(count == 0);
    jam_procedures_area->verticalScrollBar()->setValue(0);
}

void JamActionDialog::place(int rows, int procedures_width) {
    // Without procedures the dialog keeps its plain geometry; each row of check boxes moves the
    // buttons down by one row, up to the rows shown before the list scrolls.
    const int shown = std::min(rows, max_visible_rows);
    const bool any = shown > 0;
    jam_procedures_label->setVisible(any);
    jam_procedures_area->setVisible(any);
    int area_width = std::max(px(193), procedures_width);
    if (rows > shown) area_width += jam_procedures_area->verticalScrollBar()->sizeHint().width();
    // wide enough for the hint where the desktop's font draws it wider than the plain size allows
    const int width = std::max({px(379), hint_->x() + hint_->width() + px(20), px(104) + area_width + px(20)});
    const int buttons_y = any ? px(92) + shown * px(row_height) : px(84);
    jam_procedures_label->move(px(39), px(82));
    jam_procedures_area->setGeometry(px(104), px(80), area_width, shown * px(row_height));
    const int shift = (width - px(379)) / 2;
    ok_->setGeometry(px(80) + shift, buttons_y, px(75), px(25));
    cancel_->setGeometry(px(204) + shift, buttons_y, px(75), px(25));
    setFixedSize(width, buttons_y + px(46));
}

}  // namespace tapsmith::gui
