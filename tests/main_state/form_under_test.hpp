// FormUnderTest: the main window and its looping window as start-up makes them, with message
// boxes recorded and questions answered Yes instead of modal boxes.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "looping/looping_form.hpp"
#include "main_state/main_window.hpp"

namespace tapsmith::testing {

struct FormUnderTest {
    std::unique_ptr<gui::TForm1> form;
    std::unique_ptr<gui::Tlooping_form> looping;
    QStringList messages;

    gui::TForm1& open(const std::string& settings_path) {
        looping.reset();
        form = std::make_unique<gui::TForm1>(settings_path, 1.0);
        form->host().message_override = [this](svf::MessageKind, const std::string& text) {
            messages << QString::fromStdString(text);
        };
        form->host().question_override = [](const std::string&, const std::string&) { return true; };
        form->FormCreate();
        gui::TForm1* f = form.get();
        looping = std::make_unique<gui::Tlooping_form>([f] { f->player().escape_looping(); }, 1.0);
        form->set_looping_form(looping.get());
        messages.clear();
        return *form;
    }
    void close() {
        looping.reset();
        form.reset();
    }
};

}  // namespace tapsmith::testing
