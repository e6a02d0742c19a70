// tapsmith: start-up of the window program, and the batch run of a file named on the command line.
#include <QApplication>
#include <QFontMetrics>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "gui/looping_window.hpp"
#include "gui/main_window.hpp"
#include "platform/executable_path.hpp"
#include "platform/version.hpp"
#include "settings/settings_file.hpp"

namespace {

constexpr const char* usage_text =
    "Usage: tapsmith [FILE]\n"
    "       tapsmith --help | --version\n"
    "\n"
    "Opens the window. Given a FILE, programs it with the stored options and exits: status 0\n"
    "when the run passed, 1 when errors were counted or it was aborted, found no adapter or\n"
    "no file. The options are kept in tapsmith.INI.\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n";

// The write end of the pipe that turns a termination signal into an event of the window.
int close_signal_fd = -1;

extern "C" void on_close_signal(int) {
    const char byte = 1;
    const ssize_t ignored = ::write(close_signal_fd, &byte, 1);
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tapsmith;
    // These two need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tapsmith %s\n", platform::version);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationName("Tapsmith");
    // Whatever begins with "--" and Qt did not take is an option unknown here, never a file.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "tapsmith: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }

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

    // From here on the end of the session, kill or Ctrl-C in the terminal closes the window as
    // its close button does: the settings are saved (after the run, when one is in progress).
    int close_pipe[2];
    std::unique_ptr<QSocketNotifier> close_notifier;
    if (::pipe2(close_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        close_signal_fd = close_pipe[1];
        close_notifier = std::make_unique<QSocketNotifier>(close_pipe[0], QSocketNotifier::Read);
        QObject::connect(close_notifier.get(), &QSocketNotifier::activated, &form, [&form, &close_pipe] {
            char bytes[16];
            while (::read(close_pipe[0], bytes, sizeof bytes) > 0) {
            }
            form.close();
        });
        struct sigaction action {};
        action.sa_handler = on_close_signal;
        sigemptyset(&action.sa_mask);
        for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
    }
    return QApplication::exec();
}
