// FormUnderTest: the main window and its looping window as start-up makes them, with message
// boxes recorded and questions answered Yes instead of modal boxes.
#pragma once

#include <QStringList>
#include <memory>
#include <string>

#include "gui/looping_window.hpp"
#include "gui/main_window.hpp"

namespace tapsmith::testing {

struct FormUnderTest {
    std::unique_ptr<gui::MainWindow> form;
    std::unique_ptr<gui::LoopingWindow> looping;
    QStringList messages;

    gui::MainWindow& open(const std::string& settings_path) {
        looping.reset();
        form = std::make_unique<gui::MainWindow>(settings_path, 1.0);
        form->host().message_override = [this](run::MessageKind, const std::string& text) {
            messages << QString::fromStdString(text);
        };
        form->host().question_override = [](const std::string&, const std::string&) { return true; };
        form->load_at_start();
        gui::MainWindow* f = form.get();
        looping = std::make_unique<gui::LoopingWindow>([f] { f->control().escape_looping(); }, 1.0);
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
