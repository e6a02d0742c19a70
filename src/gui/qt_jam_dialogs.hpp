// QtJamDialogs: the runner's two dialogs shown as the window's modal forms.
#pragma once

#include <functional>

#include "jam/jam_dialogs.hpp"

class QWidget;

namespace tapsmith::gui {

class JamActionDialog;
class JamActionRequestDialog;

class QtJamDialogs final : public jam::JamDialogs {
public:
    QtJamDialogs(JamActionDialog& choice, JamActionRequestDialog& request) : choice_(choice), request_(request) {}

    // Test seam: when set, called with the dialog after it is filled, instead of running it
    // modally; its result is the dialog's (QDialog::Accepted or Rejected).
    std::function<int(QWidget& dialog)> exec_override;

    std::optional<std::size_t> choose_action(const std::vector<std::string>& names) override;
    std::optional<std::string> request_action() override;

private:
    int exec(QWidget& dialog);

    JamActionDialog& choice_;
    JamActionRequestDialog& request_;
};

}  // namespace tapsmith::gui
