// OperatorQuestions: message boxes and Yes/No questions to the operator.
#pragma once

#include <string_view>

namespace tapsmith::run {

enum class MessageKind { Plain, Info, Warning, Error };

// Implemented by the window (modal boxes), by tapsmith-cli (standard error and the terminal)
// and by the tests. Both members hold the run until the operator has answered; neither may
// call back into the run except through its RunControl.
class OperatorQuestions {
public:
    virtual ~OperatorQuestions() = default;
    // A modal box captioned with the application title; returns when the operator closed it.
    virtual void show_message(MessageKind kind, std::string_view text) = 0;
    // A modal Yes/No question with a question icon, captioned `caption`; true for Yes.
    virtual bool ask_yes_no(std::string_view caption, std::string_view text) = 0;
};

}  // namespace tapsmith::run
