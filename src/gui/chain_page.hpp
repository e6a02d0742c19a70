// ChainPage: the Chain page of the main window: Detect, the chain read back as a table, the IR
// lengths of the chain and the Chain device the program file is aimed at.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "chain/chain_detect.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tapsmith::gui {

// Only widgets and what they show: the window reads the chain (through the core, as the
// command line does) and hands the result here.
class ChainPage : public QWidget {
    Q_OBJECT
public:
    ChainPage(double scale, QWidget* parent = nullptr);

    // The table's columns.
    enum Column { index_column, idcode_column, maker_column, part_column, version_column, ir_column, name_column };

    // The result of Detect: a row per device from 0 nearest TDO and the fault in plain words
    // (null: the adapter could not be used, the table is emptied). A chain read without fault
    // gives its IR lengths to chain_edit, which fills the Chain device list again with the
    // devices' names.
    void show_reading(const jtag::ChainReading* reading);

    // The IR lengths as typed, "" when none; the chosen device, -1 for the whole chain.
    std::string chain_text() const;
    int chosen_device() const;
    void set_chain(const std::string& description, int device);

    QPushButton* detect_button = nullptr;
    QLineEdit* chain_edit = nullptr;             // "10,5,8": IR lengths nearest TDO first
    QComboBox* chain_device_dropdown = nullptr;  // "Whole chain", then one entry per device
    QTableWidget* chain_table = nullptr;
    QLabel* chain_note_label = nullptr;  // the fault, or what to check, in plain words

signals:
    // The chain or the chosen device changed.
    void chain_changed();

private:
    // The Chain device list from chain_edit, the same device kept chosen while it is there.
    void fill_device_list();

    // Names of the devices last detected, used while their IR lengths are those of chain_edit.
    std::vector<std::string> detected_names_;
    std::string detected_chain_;
};

}  // namespace tapsmith::gui
