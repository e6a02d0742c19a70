// QtJamDialogs: the runner's two dialogs shown as the window's modal forms.
#pragma once

#include <functional>

#include "jam_actions/jam_dialogs.hpp"

class QWidget;

namespace tapsmith::gui {

class Tjam_action_form;
class Tjam_action_request_form;

class QtJamDialogs final : public jam::JamDialogs {
public:
    QtJamDialogs(Tjam_action_form& choice, Tjam_action_request_form& request)
        : choice_(choice), request_(request) {}

    // Test seam: when set, called with the dialog after it is filled, instead of running it
    // modally; its result is the dialog's (QDialog::Accepted or Rejected).
    std::function<int(QWidget& dialog)> exec_override;

    std::optional<std::size_t> choose_action(const std::vector<std::string>& names) override;
    std::optional<std::string> request_action() override;

private:
    int exec(QWidget& dialog);

    Tjam_action_form& choice_;
    Tjam_action_request_form& request_;
};

}  // namespace tapsmith::gui
