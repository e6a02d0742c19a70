// The JAM/STAPL dialogs shown modally over the main window.
#include "gui/qt_jam_dialogs.hpp"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <utility>

#include "gui/jam_action_dialog.hpp"
#include "gui/jam_action_request_dialog.hpp"

namespace tapsmith::gui {

int QtJamDialogs::exec(QWidget& dialog) {
    if (exec_override) return exec_override(dialog);
    return static_cast<QDialog&>(dialog).exec();
}

void QtJamDialogs::offer_procedures(const std::vector<std::vector<jam::ProcedureSwitch>>& per_action) {
    choice_.set_procedures(per_action);
    offered_ = true;
}

std::optional<std::size_t> QtJamDialogs::choose_action(const std::vector<std::string>& names) {
    chosen_index_.reset();
    if (!offered_) choice_.set_procedures({});
    offered_ = false;
    QComboBox* combo = choice_.jam_action_combo;
    combo->clear();
    for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
    if (!names.empty()) combo->setCurrentIndex(0);
    if (exec(choice_) != QDialog::Accepted || combo->currentIndex() < 0) return std::nullopt;
    chosen_index_ = static_cast<std::size_t>(combo->currentIndex());
    return chosen_index_;
}

std::optional<std::vector<jam::ProcedureSwitch>> QtJamDialogs::chosen_procedures() {
    if (!chosen_index_) return std::nullopt;
    std::vector<jam::ProcedureSwitch> switches = choice_.procedures_of(*chosen_index_);
    if (switches.empty()) return std::nullopt;
    handed_ = switches;
    return switches;
}

std::optional<std::vector<jam::ProcedureSwitch>> QtJamDialogs::take_chosen() { return std::exchange(handed_, {}); }

std::optional<std::string> QtJamDialogs::request_action() {
    if (exec(request_) != QDialog::Accepted) return std::nullopt;
    return request_.jam_action_edit->text().toStdString();
}

}  // namespace tapsmith::gui
