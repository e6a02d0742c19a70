// The JAM/STAPL dialogs shown modally over the main window.
#include "gui/qt_jam_dialogs.hpp"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "gui/jam_action_dialog.hpp"
#include "gui/jam_action_request_dialog.hpp"

namespace tapsmith::gui {

int QtJamDialogs::exec(QWidget& dialog) {
    if (exec_override) return exec_override(dialog);
    return static_cast<QDialog&>(dialog).exec();
}

std::optional<std::size_t> QtJamDialogs::choose_action(const std::vector<std::string>& names) {
    QComboBox* combo = choice_.jam_action_combo;
    combo->clear();
    for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
    if (!names.empty()) combo->setCurrentIndex(0);
    if (exec(choice_) != QDialog::Accepted || combo->currentIndex() < 0) return std::nullopt;
    return static_cast<std::size_t>(combo->currentIndex());
}

std::optional<std::string> QtJamDialogs::request_action() {
    if (exec(request_) != QDialog::Accepted) return std::nullopt;
    return request_.jam_action_edit->text().toStdString();
}

}  // namespace tapsmith::gui
