// ChainPage: the controls of the Chain page, the detect table and the Chain device list.
#include "gui/chain_page.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "chain/chain_target.hpp"
#include "gui/scaled_pixels.hpp"

namespace tapsmith::gui {

ChainPage::ChainPage(double scale, QWidget* parent) : QWidget(parent) {
    setObjectName("chain_page");
    auto px = [scale](int v) { return scaled_pixels(v, scale); };
    detect_button = new QPushButton("&Detect", this);
    detect_button->setObjectName("detect_button");
    detect_button->setToolTip("Read the chain through the adapter chosen on the Options page");
    detect_button->setMinimumWidth(px(75));
    auto* chain_label = new QLabel("IR lengths:", this);
    chain_edit = new QLineEdit(this);
    chain_edit->setObjectName("chain_edit");
    chain_edit->setToolTip("Each device's instruction register length, nearest TDO first (10,5,8); Detect fills them");
    chain_edit->setMinimumWidth(px(90));
    auto* device_label = new QLabel("Chain device:", this);
    chain_device_dropdown = new QComboBox(this);
    chain_device_dropdown->setObjectName("chain_device_dropdown");
    chain_device_dropdown->setToolTip(
        "The device the program file is written for: the others are put in BYPASS around it");
    chain_device_dropdown->setMinimumWidth(px(215));
    // the names of detected devices make long items: the list grows with the page, not the page with it
    chain_device_dropdown->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    chain_table = new QTableWidget(0, 7, this);
    chain_table->setObjectName("chain_table");
    chain_table->setHorizontalHeaderLabels({"Dev", "IDCODE", "Manufacturer", "Part", "Ver", "IR", "Name"});
    chain_table->verticalHeader()->hide();
    chain_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chain_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    chain_table->verticalHeader()->setDefaultSectionSize(px(19));
    // the makers' names vary in width with the font: each column fits its cells, the name takes the rest
    for (int c = 0; c < name_column; ++c)
        chain_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    chain_table->horizontalHeader()->setSectionResizeMode(name_column, QHeaderView::Stretch);
    chain_note_label = new QLabel(this);
    chain_note_label->setObjectName("chain_note_label");
    chain_note_label->setWordWrap(true);
    chain_note_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    chain_note_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chain_note_label->setMinimumHeight(chain_note_label->fontMetrics().lineSpacing() * 3);

    auto* top = new QHBoxLayout;
    top->setSpacing(px(6));
    top->addWidget(detect_button);
    top->addSpacing(px(4));
    top->addWidget(chain_label);
    top->addWidget(chain_edit);
    top->addSpacing(px(4));
    top->addWidget(device_label);
    top->addWidget(chain_device_dropdown, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(6), px(6), px(6), px(4));
    layout->setSpacing(px(6));
    layout->addLayout(top);
    layout->addWidget(chain_table, 1);
    layout->addWidget(chain_note_label);

    fill_device_list();
    connect(chain_edit, &QLineEdit::textChanged, this, [this] {
        fill_device_list();
        emit chain_changed();
    });
    connect(chain_device_dropdown, &QComboBox::currentIndexChanged, this, [this] { emit chain_changed(); });
}

void ChainPage::show_reading(const jtag::ChainReading* reading) {
    chain_table->setRowCount(0);
    if (reading == nullptr) {
        chain_note_label->setText("The adapter could not be used: nothing was read.");
        return;
    }
    if (reading->aborted) {
        chain_note_label->setStyleSheet({});
        chain_note_label->setText("Detect aborted: no chain read.");
        return;
    }
    const int rows = static_cast<int>(reading->devices.size());
    chain_table->setRowCount(rows);
    std::vector<std::string> names;
    for (int k = 0; k < rows; ++k) {
        const jtag::ChainTableRow r = jtag::chain_table_row(*reading, static_cast<std::size_t>(k));
        const std::string* cells[] = {&r.index, &r.idcode, &r.manufacturer, &r.part, &r.version, &r.ir_length, &r.name};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(*cells[c]));
            if (c == index_column || c == version_column || c == ir_column)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            chain_table->setItem(k, c, item);
        }
        names.push_back(!r.name.empty() ? r.name : r.idcode == "none" ? std::string("no IDCODE") : r.idcode);
    }
    if (reading->fault != jtag::ChainFault::none) {
        chain_note_label->setText(QString::fromStdString("Chain fault: " + reading->fault_text));
        chain_note_label->setStyleSheet("color: #b00000;");
        return;
    }
    chain_note_label->setStyleSheet({});
    std::string note = std::to_string(rows) + (rows == 1 ? " device" : " devices") + ", instruction registers " +
                       std::to_string(reading->ir_total) + " bits, device 0 nearest TDO.";
    if (reading->ir_ambiguous)
        note +=
            " IR lengths marked ? fit the capture in more than one way (no length known for the part): "
            "check them under IR lengths before choosing a Chain device.";
    chain_note_label->setText(QString::fromStdString(note));
    jtag::ChainDescription chain;
    for (const jtag::DetectedDevice& d : reading->devices) chain.ir_lengths.push_back(d.ir_length);
    detected_chain_ = jtag::chain_description_text(chain);
    detected_names_ = std::move(names);
    if (chain_edit->text().toStdString() == detected_chain_) fill_device_list();
    else chain_edit->setText(QString::fromStdString(detected_chain_));
}

std::string ChainPage::chain_text() const { return chain_edit->text().trimmed().toStdString(); }

int ChainPage::chosen_device() const { return chain_device_dropdown->currentIndex() - 1; }

void ChainPage::set_chain(const std::string& description, int device) {
    chain_edit->setText(QString::fromStdString(description));
    fill_device_list();
    const int index = device + 1;
    chain_device_dropdown->setCurrentIndex(index >= 0 && index < chain_device_dropdown->count() ? index : 0);
}

void ChainPage::fill_device_list() {
    const QSignalBlocker quiet(chain_device_dropdown);
    const int chosen = chain_device_dropdown->currentIndex();
    chain_device_dropdown->clear();
    chain_device_dropdown->addItem("Whole chain (no device chosen)");
    std::string error;
    const std::string text = chain_text();
    const auto chain = text.empty() ? std::nullopt : jtag::parse_chain_description(text, error);
    chain_edit->setStyleSheet(!text.empty() && !chain ? "color: #b00000;" : "");
    if (chain) {
        const bool named = text == detected_chain_;
        for (std::size_t k = 0; k < chain->ir_lengths.size(); ++k) {
            std::string item = std::to_string(k) + ": ";
            if (named && k < detected_names_.size()) item += detected_names_[k] + ", ";
            item += "IR " + std::to_string(chain->ir_lengths[k]);
            chain_device_dropdown->addItem(QString::fromStdString(item));
        }
    }
    chain_device_dropdown->setCurrentIndex(chosen > 0 && chosen < chain_device_dropdown->count() ? chosen : 0);
}

}  // namespace tapsmith::gui
