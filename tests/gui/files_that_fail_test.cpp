// The main window when its files fail: the settings file, the log and the text report that
// cannot be written, and the program file that goes between the passes. One message box each
// (caught through the message seam), never a crash, and the report stays in the memo.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "form_under_test.hpp"
#include "gui/looping_window.hpp"
#include "gui/main_window.hpp"

using tapsmith::gui::LoopingWindow;
using tapsmith::gui::MainWindow;

namespace {

QStringList report_lines(const MainWindow& form) {
    QStringList lines;
    for (QTextBlock b = form.svf_report->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

const QStringList syntax_report = {"SYNTAX CHECK", "", "Commands: 1", "Lines:    2", "Errors:   0", ""};

}  // namespace

class FilesThatFailTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;
    QStringList& messages_ = window_.messages;

    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    MainWindow& open_form(const std::string& settings_path) { return window_.open(settings_path); }
    MainWindow& open_form() { return open_form(path("tapsmith.INI")); }
    // The window is ready for the next run, whatever ended this one.
    static void verify_idle(const MainWindow& f) {
        QVERIFY(f.program_button->isEnabled());
        QVERIFY(f.svf_abort_button->isHidden());
        QVERIFY(!f.running());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
    // Runs the program file with `between_passes` done when the execute pass is announced.
    void program_with(MainWindow& f, const std::function<void()>& between_passes) {
        const auto connection =
            connect(f.svf_statusbar, &QStatusBar::messageChanged, &f, [between_passes](const QString& text) {
                if (text == "Programming ...       ") between_passes();
            });
        f.on_program_clicked();
        disconnect(connection);
    }

private slots:
    void init() { QDir::setCurrent(dir_.path()); }
    void cleanup() {
        window_.close();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    void a_settings_file_that_cannot_be_written_is_one_message_and_the_window_closes() {
        write("plain", "");
        const std::string settings = path("plain") + "/tapsmith.INI";  // a folder that is a file
        MainWindow& f = open_form(settings);
        f.show();
        QVERIFY(f.close());
        QCOMPARE(messages_, QStringList{QString::fromStdString("Unable to write to " + settings)});
        QVERIFY(f.isHidden());
    }

    void a_settings_file_on_a_full_disk_is_one_message() {
        std::filesystem::create_symlink("/dev/full", path("tapsmith.INI"));
        MainWindow& f = open_form();
        QVERIFY(!f.save_settings());
        QCOMPARE(messages_, QStringList{QString::fromStdString("Unable to write to " + path("tapsmith.INI"))});
    }

    void a_log_on_a_full_disk_is_one_message_and_the_report_stays() {
        std::filesystem::create_symlink("/dev/full", path("scanhand.log"));
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(QString::fromStdString(write("p.svf", "ENDDR IDLE;\n")));
        f.options_svf_logging_check->setChecked(true);
        f.on_program_clicked();
        QCOMPARE(messages_, QStringList{"Cannot write scanhand.log: No space left on device"});
        QCOMPARE(report_lines(f), QStringList(syntax_report.begin(), syntax_report.end() - 1));
        verify_idle(f);
    }

    void a_text_report_on_a_full_disk_is_one_message_and_the_report_stays() {
        std::filesystem::create_symlink("/dev/full", path("p.txt"));
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(QString::fromStdString(write("p.svf", "ENDDR IDLE;\n")));
        f.create_txt_report_check->setChecked(true);
        f.options_svf_execute_check->setChecked(false);
        f.on_program_clicked();
        QCOMPARE(messages_,
                 QStringList{QString::fromStdString("Cannot write " + path("p.txt") + ": No space left on device")});
        QCOMPARE(report_lines(f), syntax_report);
    }

    void a_text_report_that_cannot_be_created_is_one_message_and_the_report_stays() {
        QDir().mkpath(QString::fromStdString(path("p.txt")));
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(QString::fromStdString(write("p.svf", "ENDDR IDLE;\n")));
        f.create_txt_report_check->setChecked(true);
        f.options_svf_execute_check->setChecked(false);
        f.on_program_clicked();
        QCOMPARE(messages_, QStringList{QString::fromStdString("Cannot create " + path("p.txt") + ": Is a directory")});
        QCOMPARE(report_lines(f), syntax_report);
    }

    void a_program_file_removed_between_the_passes_is_not_found_and_the_report_stays() {
        MainWindow& f = open_form();
        const std::string program = write("p.svf", "ENDDR IDLE;\n");
        f.svf_filename_edit->setText(QString::fromStdString(program));
        program_with(f, [program] { std::filesystem::remove(program); });
        QCOMPARE(messages_, QStringList{"File Not Found"});
        QCOMPARE(report_lines(f), syntax_report);
        verify_idle(f);
    }

    void a_program_file_unreadable_in_the_second_pass_is_one_message_and_the_report_stays() {
        MainWindow& f = open_form();
        const std::string program = write("p.svf", "ENDDR IDLE;\n");
        const std::string link = path("link.svf");
        std::filesystem::create_symlink(program, link);
        f.svf_filename_edit->setText(QString::fromStdString(link));
        // turned to a file that opens but fails every read: this process's memory at address 0
        program_with(f, [link] {
            std::filesystem::remove(link);
            std::filesystem::create_symlink("/proc/self/mem", link);
        });
        QCOMPARE(messages_, QStringList{QString::fromStdString("Cannot read " + link + ": Input/output error")});
        QStringList expected = syntax_report;
        expected << "RUNNING";
        QCOMPARE(report_lines(f), expected);
        verify_idle(f);
    }
};

QTEST_MAIN(FilesThatFailTest)
#include "files_that_fail_test.moc"
