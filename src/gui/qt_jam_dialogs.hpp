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

    // The procedures go to the choice dialog's check boxes for the choose_action that follows;
    // a choose_action without them shows none.
    void offer_procedures(const std::vector<std::vector<jam::ProcedureSwitch>>& per_action) override;
    std::optional<std::vector<jam::ProcedureSwitch>> chosen_procedures() override;
    std::optional<std::size_t> choose_action(const std::vector<std::string>& names) override;
    std::optional<std::string> request_action() override;

    // The switches handed to the runner by chosen_procedures since the last take, once; the
    // window keeps them as the operator's choice.
    std::optional<std::vector<jam::ProcedureSwitch>> take_chosen();

private:
    int exec(QWidget& dialog);

    JamActionDialog& choice_;
    JamActionRequestDialog& request_;
    bool offered_ = false;                     // procedures were offered for the next choice
    std::optional<std::size_t> chosen_index_;  // of the latest choice made with OK
    std::optional<std::vector<jam::ProcedureSwitch>> handed_;
};

}  // namespace tapsmith::gui
