// The verdict on the Program page after every run (passed, failed with its count of failed
// scans, aborted, no adapter, the syntax check alone, JAM/STAPL), the status and the progress
// bar of an aborted run, and the layouts: a window that grows, the report and the mismatch view
// with it, nothing cut off at the default size. Offscreen.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "form_under_test.hpp"
#include "gui/main_window.hpp"
#include "gui/mismatch_view.hpp"
#include "gui/qt_jam_dialogs.hpp"
#include "gui/verdict_panel.hpp"
#include "mismatch_sample.hpp"

using tapsmith::gui::MainWindow;
using tapsmith::gui::VerdictKind;
using tapsmith::gui::VerdictPanel;

Q_DECLARE_METATYPE(tapsmith::gui::VerdictKind)

namespace {

// One device whose IDCODE reads back 06E5E093: after SIR 01, an SDR 32 that expects it passes.
constexpr const char* sim_chain = "device = plain ir=8 idcode=0x06E5E093\n";

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

class VerdictTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;
    QStringList& messages_ = window_.messages;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const std::string& text) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
        return path(name);
    }
    MainWindow& open_form() { return window_.open(path("tapsmith.INI").toStdString()); }
    static QString title(const MainWindow& f) { return f.verdict_panel->title_label->text(); }
    static QString detail(const MainWindow& f) { return f.verdict_panel->detail_label->text(); }
    static void verify_band(const MainWindow& f, VerdictKind kind) {
        QCOMPARE(f.verdict_panel->kind(), kind);
        QVERIFY(f.verdict_panel->autoFillBackground());
        QCOMPARE(f.verdict_panel->palette().color(QPalette::Window), VerdictPanel::colour_of(kind));
    }

private slots:
    void init() {
        QFile::remove(path("tapsmith.INI"));
        QDir::setCurrent(dir_.path());
        qputenv("TAPSMITH_SIM", write("sim.conf", sim_chain).toLocal8Bit());
    }
    void cleanup() {
        window_.close();
        qunsetenv("TAPSMITH_SIM");
    }

    void each_verdict_has_its_own_colour() {
        const VerdictKind kinds[] = {VerdictKind::Passed,    VerdictKind::Failed,  VerdictKind::Aborted,
                                     VerdictKind::NoAdapter, VerdictKind::Checked, VerdictKind::NotPlayed};
        for (VerdictKind a : kinds) {
            QVERIFY(VerdictPanel::colour_of(a).isValid());
            for (VerdictKind b : kinds) QVERIFY(a == b || VerdictPanel::colour_of(a) != VerdictPanel::colour_of(b));
        }
        QVERIFY(!VerdictPanel::colour_of(VerdictKind::None).isValid());
    }

    void an_svf_run_ends_in_its_verdict_data() {
        QTest::addColumn<QString>("program");  // empty: no program file
        QTest::addColumn<bool>("syntax_check");
        QTest::addColumn<bool>("execute");
        QTest::addColumn<VerdictKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("exit_status");  // of the batch run; -1: not run in batch
        QTest::newRow("passed") << "STATE RESET;\nSTATE IDLE;\n"
                                << true << true << VerdictKind::Passed << "PASSED"
                                << "2 commands played, no errors"
                                << "Done      " << 0;
        // one try each: both wrong IDCODEs fail for good, the one between passes
        QTest::newRow("two failed scans") << "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E09C);\nSDR 32 TDI(0) "
                                             "TDO(06E5E093);\nSDR 32 TDI(0) TDO(16E5E093);\n"
                                          << true << true << VerdictKind::Failed << "FAILED"
                                          << "2 failed scans (10 errors), check REPORT page"
                                          << "ERRORS found, check REPORT page" << 1;
        QTest::newRow("an error that is no scan") << "FOO;\n"
                                                  << true << true << VerdictKind::Failed << "FAILED"
                                                  << "1 error, check REPORT page"
                                                  << "ERRORS found, check REPORT page" << 1;
        QTest::newRow("syntax check alone")
            << "STATE IDLE;\n"
            << true << false << VerdictKind::Checked << "SYNTAX OK"
            << "the syntax check found no errors; nothing was programmed (Execute is off)"
            << "No errors found." << 0;
        QTest::newRow("syntax check alone, with errors") << "FOO;\nBAR;\n"
                                                         << true << false << VerdictKind::CheckFailed << "SYNTAX ERRORS"
                                                         << "2 errors in the syntax check, nothing was programmed"
                                                         << "ERRORS found, check REPORT page" << 1;
        QTest::newRow("no program file") << "" << true << true << VerdictKind::NotPlayed << "NOT PLAYED"
                                         << "the program file was not found"
                                         << "Done      " << -1;
        QTest::newRow("no pass chosen") << "STATE IDLE;\n"
                                        << false << false << VerdictKind::NotPlayed << "NOT PLAYED"
                                        << "neither Syntax Check nor Execute is ticked (Options page)"
                                        << "No errors found." << 1;
    }
    void an_svf_run_ends_in_its_verdict() {
        QFETCH(QString, program);
        QFETCH(bool, syntax_check);
        QFETCH(bool, execute);
        QFETCH(VerdictKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, status);
        QFETCH(int, exit_status);
        MainWindow& f = open_form();
        f.options_sdr_retry->setText("1");
        f.options_svf_syntax_check->setChecked(syntax_check);
        f.options_svf_execute_check->setChecked(execute);
        const QString file = program.isEmpty() ? path("absent.svf") : write("board.svf", program.toStdString());
        f.svf_filename_edit->setText(file);
        f.on_program_clicked();
        QCOMPARE(VerdictTest::title(f), title);
        QCOMPARE(VerdictTest::detail(f), detail);
        verify_band(f, kind);
        QCOMPARE(f.svf_statusbar->currentMessage(), status);
        // large: well above the window's own letters
        QVERIFY(f.verdict_panel->title_label->font().pointSizeF() >= 2 * f.font().pointSizeF());
        if (exit_status >= 0) {
            QCOMPARE(f.batch_run(file.toStdString()), exit_status);
            QCOMPARE(VerdictTest::title(f), title);
        }
    }

    // Abort pressed while a long wait runs (from the window's event processing during the wait),
    // or during the syntax check: the status and the verdict say ABORTED whatever was counted,
    // and the bar stays where the run stopped.
    void an_aborted_run_is_never_done_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("abort_after");  // Abort once the report holds this line
        QTest::addColumn<int>("stopped_at");       // the statement of the execute pass, 0: none ran
        QTest::addColumn<QString>("detail");
        const QString wait = "RUNTEST 30.0 SEC;\nSTATE IDLE;\nSTATE RESET;\n";
        QTest::newRow("nothing counted before") << "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E093);\n" + wait << "RUNNING"
                                                << 3 << "stopped after 3 commands: the file was not played to its end";
        QTest::newRow("after a failed scan")
            << "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E09C);\n" + wait << "Line   2  SDR        FAILED AFTER 1 TRY" << 3
            << "stopped after 3 commands, 1 scan had failed: the file was not played to its end";
        // the syntax check lets the window breathe at its sixteenth statement
        QTest::newRow("in the syntax check") << QString("STATE IDLE;\n").repeated(40) << "SYNTAX CHECK" << 0
                                             << "stopped after 16 commands: the file was not played to its end";
    }
    void an_aborted_run_is_never_done() {
        QFETCH(QString, program);
        QFETCH(QString, abort_after);
        QFETCH(int, stopped_at);
        QFETCH(QString, detail);
        MainWindow& f = open_form();
        f.full_svf_check->setChecked(true);  // RUNTEST by time
        f.options_sdr_retry->setText("1");
        f.create_txt_report_check->setChecked(true);
        f.svf_filename_edit->setText(write("long.svf", program.toStdString()));
        QTimer presser;
        VerdictKind during_the_run = VerdictKind::Passed;
        connect(&presser, &QTimer::timeout, &f, [&] {
            if (!f.svf_report->toPlainText().split('\n').contains(abort_after)) return;
            presser.stop();
            during_the_run = f.verdict_panel->kind();
            QTest::mouseClick(f.svf_abort_button, Qt::LeftButton);
        });
        presser.start(0);  // at every turn of the event loop
        f.on_program_clicked();
        QVERIFY(!presser.isActive());  // Abort was pressed
        QCOMPARE(during_the_run, VerdictKind::None);
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("ABORTED"));
        QCOMPARE(title(f), QString("ABORTED"));
        QCOMPARE(VerdictTest::detail(f), detail);
        verify_band(f, VerdictKind::Aborted);
        const QStringList report = f.svf_report->toPlainText().split('\n');
        QVERIFY(report.contains("*** USER ABORTED ***"));
        QCOMPARE(report.contains("RUNNING"), stopped_at > 0);
        QVERIFY(read_file(path("long.txt")).find("*** USER ABORTED ***\r\n") != std::string::npos);
        // five statements, stopped in the third; after a syntax check alone the bar never moved
        QVERIFY(f.svf_progressbar->value() < f.svf_progressbar->maximum());
        if (stopped_at > 0) QCOMPARE(f.svf_progressbar->value(), f.svf_progressbar->maximum() / 5 * stopped_at);
        else QVERIFY(f.svf_progressbar->value() <= 0);
        // the batch run of an aborted file is no pass (the long wait lets the window breathe
        // however soon after the first run it comes)
        if (stopped_at > 0) {
            presser.start(0);
            QCOMPARE(f.batch_run(path("long.svf").toStdString()), 1);
            QCOMPARE(title(f), QString("ABORTED"));
        }
    }

    void an_adapter_that_cannot_be_used_is_no_adapter_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("target");
        // nothing listens on port 1
        QTest::newRow("remote bitbang") << 3 << "rbb:127.0.0.1:1";
        QTest::newRow("xvc") << 3 << "xvc:127.0.0.1:1";
        QTest::newRow("cmsis-dap over tcp") << 5 << "dap:127.0.0.1:1";
    }
    void an_adapter_that_cannot_be_used_is_no_adapter() {
        QFETCH(int, device);
        QFETCH(QString, target);
        MainWindow& f = open_form();
        f.device_dropdown->setCurrentIndex(device);
        f.target_edit->setText(target);
        const QString file = write("board.svf", "STATE RESET;\nSTATE IDLE;\n");
        QCOMPARE(f.batch_run(file.toStdString()), 1);
        QVERIFY(!messages_.isEmpty());  // the adapter's message was shown
        QCOMPARE(title(f), QString("NO ADAPTER"));
        verify_band(f, VerdictKind::NoAdapter);
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("Done      "));
        // the syntax check alone never reaches the adapter
        f.options_svf_execute_check->setChecked(false);
        f.on_program_clicked();
        QCOMPARE(title(f), QString("SYNTAX OK"));
    }

    void a_jam_run_ends_in_its_verdict_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("typed_action");  // empty: the dialog is cancelled
        QTest::addColumn<VerdictKind>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("the player ran") << "ACTION PROGRAM = DO_IT;\nPROCEDURE DO_IT;\nENDPROC;\n"
                                        << "" << VerdictKind::Passed << "Exit code 0: Success";
        // a program that ends with a code of failure is no pass, whatever its .err file holds
        QTest::newRow("the program failed")
            << "ACTION PROGRAM = DO_IT;\nPROCEDURE DO_IT;\nEXIT 6;\nENDPROC;\n"
            << "" << VerdictKind::Failed << "Exit code 6: Unrecognized device ID, check REPORT page";
        // no action lines: the operator types one that the file does not define
        QTest::newRow("the player refused the request")
            << "PROCEDURE DO_IT;\nENDPROC;\n"
            << "NOPE" << VerdictKind::NotPlayed << "the request was refused: the file has no ACTION to run";
        QTest::newRow("no action chosen")
            << "PROCEDURE DO_IT;\nENDPROC;\n"
            << "" << VerdictKind::Aborted << "no action was chosen: the player did not run";
    }
    void a_jam_run_ends_in_its_verdict() {
        QFETCH(QString, program);
        QFETCH(QString, typed_action);
        QFETCH(VerdictKind, kind);
        QFETCH(QString, detail);
        MainWindow& f = open_form();
        f.file_type_radio->set_item_index(1);
        f.svf_filename_edit->setText(write("board.jam", program.toStdString()));
        f.jam_dialogs().exec_override = [&](QWidget& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>("jam_action_edit");
            if (edit == nullptr || typed_action.isEmpty()) return int(QDialog::Rejected);
            edit->setText(typed_action);
            return int(QDialog::Accepted);
        };
        f.on_program_clicked();
        QCOMPARE(VerdictTest::detail(f), detail);
        verify_band(f, kind);
    }

    void the_jam_outcomes_each_have_a_verdict_data() {
        using tapsmith::jam::JamOutcome;
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("err_lines");
        QTest::addColumn<VerdictKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("ran") << int(JamOutcome::Ran) << 0 << VerdictKind::Passed << "PASSED";
        QTest::newRow("ran, two .err lines") << int(JamOutcome::Ran) << 2 << VerdictKind::Failed << "FAILED";
        QTest::newRow("output unreadable") << int(JamOutcome::OutputUnreadable) << 0 << VerdictKind::Failed << "FAILED";
        QTest::newRow("aborted") << int(JamOutcome::Aborted) << 0 << VerdictKind::Aborted << "ABORTED";
        QTest::newRow("file missing") << int(JamOutcome::FileMissing) << 0 << VerdictKind::NotPlayed << "NOT PLAYED";
        QTest::newRow("refused") << int(JamOutcome::Refused) << 0 << VerdictKind::NotPlayed << "NOT PLAYED";
        QTest::newRow("player not loaded")
            << int(JamOutcome::PlayerNotLoaded) << 0 << VerdictKind::NotPlayed << "NOT PLAYED";
        QTest::newRow("entry point missing")
            << int(JamOutcome::EntryPointMissing) << 0 << VerdictKind::NotPlayed << "NOT PLAYED";
    }
    void the_jam_outcomes_each_have_a_verdict() {
        QFETCH(int, outcome);
        QFETCH(int, err_lines);
        QFETCH(VerdictKind, kind);
        QFETCH(QString, title);
        const tapsmith::gui::Verdict v = tapsmith::gui::jam_verdict(
            {static_cast<tapsmith::jam::JamOutcome>(outcome), static_cast<std::size_t>(err_lines)});
        QCOMPARE(v.kind, kind);
        QCOMPARE(QString::fromStdString(v.title), title);
        QVERIFY(!v.detail.empty());
        if (err_lines > 0) QVERIFY(QString::fromStdString(v.detail).startsWith(QString("%1 lines").arg(err_lines)));
    }

    void a_players_answer_ends_in_its_verdict_data() {
        QTest::addColumn<int>("player_outcome");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<int>("err_lines");
        QTest::addColumn<VerdictKind>("kind");
        QTest::newRow("exit 0") << TAPSMITH_JAM_OUTCOME_EXITED << 0 << 0 << VerdictKind::Passed;
        QTest::newRow("exit 0, .err lines") << TAPSMITH_JAM_OUTCOME_EXITED << 0 << 1 << VerdictKind::Failed;
        QTest::newRow("exit 11") << TAPSMITH_JAM_OUTCOME_EXITED << 11 << 0 << VerdictKind::Failed;
        QTest::newRow("exit -3") << TAPSMITH_JAM_OUTCOME_EXITED << -3 << 0 << VerdictKind::Failed;
        QTest::newRow("aborted") << TAPSMITH_JAM_OUTCOME_ABORTED << 0 << 0 << VerdictKind::Aborted;
        QTest::newRow("program error") << TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR << 0 << 1 << VerdictKind::Failed;
        QTest::newRow("file refused") << TAPSMITH_JAM_OUTCOME_FILE_ERROR << 0 << 1 << VerdictKind::NotPlayed;
        QTest::newRow("request refused") << TAPSMITH_JAM_OUTCOME_BAD_REQUEST << 0 << 1 << VerdictKind::NotPlayed;
        QTest::newRow("adapter") << TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR << 0 << 1 << VerdictKind::NoAdapter;
        QTest::newRow("unknown outcome") << 77 << 0 << 0 << VerdictKind::Failed;
    }
    void a_players_answer_ends_in_its_verdict() {
        QFETCH(int, player_outcome);
        QFETCH(int, exit_code);
        QFETCH(int, err_lines);
        QFETCH(VerdictKind, kind);
        tapsmith::jam::JamRunResult result;
        result.outcome = tapsmith::jam::JamOutcome::Ran;
        result.err_line_count = static_cast<std::size_t>(err_lines);
        result.request_entry = true;
        result.player_outcome = static_cast<std::uint32_t>(player_outcome);
        result.exit_code = exit_code;
        const tapsmith::gui::Verdict v = tapsmith::gui::jam_verdict(result);
        QCOMPARE(v.kind, kind);
        QVERIFY(!v.detail.empty());
    }

    void the_window_grows_and_the_report_with_it() {
        MainWindow& f = open_form();
        f.pages->setCurrentIndex(1);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QSize before = f.size();
        const QSize report_before = f.svf_report->size();
        QVERIFY(f.maximumWidth() >= 1280 && f.maximumHeight() >= 800);
        QVERIFY(f.minimumSize().width() <= before.width() && f.minimumSize().height() <= before.height());
        f.resize(1280, 800);
        QTRY_COMPARE(f.size(), QSize(1280, 800));
        QTRY_VERIFY(f.svf_report->height() > report_before.height());
        // the report takes (nearly) all that the window gained
        QVERIFY2(f.svf_report->height() - report_before.height() >= (800 - before.height()) * 9 / 10,
                 qPrintable(QString("%1 -> %2").arg(report_before.height()).arg(f.svf_report->height())));
        QVERIFY(f.svf_report->width() - report_before.width() >= (1280 - before.width()) * 9 / 10);
        const int lines = f.svf_report->viewport()->height() / f.svf_report->fontMetrics().lineSpacing();
        QVERIFY2(lines >= 40, qPrintable(QString::number(lines)));
        // the verdict and the Program File box use the width too
        f.pages->setCurrentIndex(0);
        QTRY_VERIFY(f.verdict_panel->width() > 1000);
        QVERIFY(f.svf_filename_edit->width() > 1000);
    }

    void the_target_box_shows_a_numeric_address_whole() {
        MainWindow& f = open_form();
        f.device_dropdown->setCurrentIndex(3);
        f.target_edit->setText("rbb:127.0.0.1:34235");
        f.pages->setCurrentIndex(2);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QLineEdit* edit = f.target_edit;
        // the text area: the edit's width less its frame and the two-pixel margins a line edit keeps
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        const int text_width = edit->fontMetrics().horizontalAdvance(edit->text());
        QVERIFY2(edit->width() - 2 * frame - 4 >= text_width,
                 qPrintable(QString("%1 for %2").arg(edit->width()).arg(text_width)));
        QWidget* box = edit->parentWidget();
        QVERIFY(box->rect().contains(edit->geometry()));
        QVERIFY(box->parentWidget()->rect().contains(box->geometry()));
    }

    // At the size the window opens with, every caption has the room it asks for and lies
    // inside its parent, on every page.
    void nothing_is_cut_off_at_the_default_size() {
        MainWindow& f = open_form();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QTabBar* tabs = f.pages->tabBar();
        for (int i = 0; i < f.pages->count(); ++i) QVERIFY(tabs->rect().contains(tabs->tabRect(i)));
        for (int page = 0; page < f.pages->count(); ++page) {
            f.pages->setCurrentIndex(page);
            QWidget* shown = f.pages->widget(page);
            QTRY_VERIFY(shown->isVisible());
            QApplication::processEvents();
            for (QWidget* w : shown->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(shown)) continue;
                const QString what =
                    QString("page %1: %2 \"%3\"").arg(page).arg(w->metaObject()->className()).arg(w->objectName());
                QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(what));
                const auto* label = qobject_cast<QLabel*>(w);
                const bool captioned = qobject_cast<QAbstractButton*>(w) != nullptr ||
                                       qobject_cast<QComboBox*>(w) != nullptr ||
                                       (label != nullptr && !label->wordWrap());
                if (captioned) {
                    QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(what));
                    QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(what));
                }
                if (qobject_cast<QGroupBox*>(w) != nullptr)
                    QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(what));
            }
        }
    }

    // Its head lines grow with the ranges that differ and the device's name: the view is as wide
    // as its longest line, and its rows take the room the dialog is given.
    void the_mismatch_view_shows_its_longest_line_whole() {
        MainWindow& f = open_form();
        tapsmith::jtag::ScanMismatch m = tapsmith::testing::mismatch_sample();
        m.device = "chain device 2 of 3";
        tapsmith::jtag::MismatchPart& data = m.parts[1];
        data.length = data.kept_bits = 32;
        data.expected = {0, 0, 0, 0};
        data.mask = {0xff, 0xff, 0xff, 0xff};
        data.captured = {0x55, 0x55, 0x05, 0x80};  // eleven ranges of bits differ
        tapsmith::jtag::compare_bits(32, data.expected, data.mask, data.captured, data.differences);
        tapsmith::gui::MismatchView& view = *f.mismatch_view;
        view.show_mismatch(m);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int widest = 0;
        for (QTextBlock b = view.bits_text->document()->begin(); b.isValid(); b = b.next())
            widest = std::max(widest, view.bits_text->fontMetrics().horizontalAdvance(b.text()));
        QVERIFY(widest >
                view.bits_text->fontMetrics().horizontalAdvance(QString(84, 'W')));  // longer than a row of bits
        QTRY_VERIFY2(view.bits_text->viewport()->width() >= widest,
                     qPrintable(QString("%1 for %2").arg(view.bits_text->viewport()->width()).arg(widest)));
        const QSize rows = view.bits_text->size();
        view.resize(view.width() + 200, view.height() + 200);
        QTRY_COMPARE(view.bits_text->size(), rows + QSize(200, 200));
    }
};

QTEST_MAIN(VerdictTest)
#include "verdict_test.moc"
