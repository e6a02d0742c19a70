// tapsmith: start-up of the window program, and the batch run of a file named on the command line.
#include <QApplication>
#include <QFontMetrics>

#include "gui/looping_window.hpp"
#include "gui/main_window.hpp"
#include "settings/settings_file.hpp"
#include "platform/executable_path.hpp"

int main(int argc, char** argv) {
    using namespace tapsmith;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tapsmith");

    // The form was laid out for an 8-point font of about 5 pixels a character; grow it as
    // far as this desktop's font needs so that no caption is clipped.
    const double scale = std::clamp(QFontMetrics(QApplication::font()).averageCharWidth() / 5.0, 1.0, 2.5);

    const std::string exe = platform::executable_path();
    gui::MainWindow form(settings::settings_path_for(exe.empty() ? std::string("tapsmith") : exe), scale);
    form.load_at_start();
    gui::LoopingWindow looping_form([&form] { form.control().escape_looping(); }, scale);
    form.set_looping_form(&looping_form);
    form.show();

    // The batch run starts once every window it may need exists.
    if (argc > 1) {
        const int status = form.batch_run(argv[1]);
        if (status >= 0) return status;  // ends without closing the window: nothing is saved
    }
    return QApplication::exec();
}
