// JAM/STAPL files played from the window through the real JAMPlayer.so on the simulated
// adapter's chain, offscreen: the procedures switched in the action dialog change what runs and
// are kept per file; the player's lines reach the report while it runs and the report after the
// run holds each once; the progress bar moves; Abort ends a long WAIT and an endless loop; the
// verdict of each way a run ends.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <fstream>

#include "form_under_test.hpp"
#include "gui/jam_action_dialog.hpp"
#include "gui/main_window.hpp"
#include "gui/qt_jam_dialogs.hpp"
#include "gui/verdict_panel.hpp"
#include "jam_dialog_probe.hpp"
#include "stapl/file_crc.hpp"

using tapsmith::gui::JamActionDialog;
using tapsmith::gui::MainWindow;
using tapsmith::testing::shown_switches;

namespace {

QStringList report_lines(const MainWindow& form) {
    QStringList lines;
    for (QTextBlock b = form.svf_report->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const QString separator = "------------------------------";

QString joined(const QList<int>& values) {
    QStringList texts;
    for (const int v : values) texts << QString::number(v);
    return texts.join(", ");
}

// The report of a run that reached its end: the action lines, the separator, "Running ... "
// with the action, an empty line, the .err lines, the separator, the .out lines.
QStringList whole_report(const QStringList& action_lines, const QString& action, const QStringList& err,
                         const QStringList& out) {
    return QStringList(action_lines) << separator << "Running ... " + action << "" << err << separator << out;
}

// Two actions with procedures to switch: FIRST with one OPTIONAL and one RECOMMENDED, SECOND
// with one OPTIONAL of its own. Each procedure prints its name.
const QByteArray two_actions =
    "ACTION FIRST \"the first\" = MAIN, OPT OPTIONAL, REC RECOMMENDED;\n"
    "ACTION SECOND = MAIN, OPT2 OPTIONAL;\n"
    "PROCEDURE MAIN;\n    PRINT \"main\";\nENDPROC;\n"
    "PROCEDURE OPT;\n    PRINT \"opt\";\nENDPROC;\n"
    "PROCEDURE REC;\n    PRINT \"rec\";\nENDPROC;\n"
    "PROCEDURE OPT2;\n    PRINT \"opt2\";\nENDPROC;\n";
const QStringList two_action_lines = {"ACTION FIRST \"the first\" = MAIN, OPT OPTIONAL, REC RECOMMENDED;",
                                      "ACTION SECOND = MAIN, OPT2 OPTIONAL;"};
const QString success = "Exit code 0: Success";

// The action dialog as the operator answers it: the action at `action` chosen, the procedures
// named in `toggles` switched, then OK. What it showed is kept.
struct DialogAnswer {
    int action = 0;
    QStringList toggles;
    int opened = 0;
    QStringList shown{};  // the chosen action's check boxes before any was switched
    QStringList missing{};

    std::function<int(QWidget&)> exec() {
        return [this](QWidget& dialog) {
            ++opened;
            auto* form = qobject_cast<JamActionDialog*>(&dialog);
            if (form == nullptr) return int(QDialog::Rejected);  // the request dialog: never expected
            form->jam_action_combo->setCurrentIndex(action);
            shown = shown_switches(*form);
            for (const QString& name : toggles) {
                if (auto* box = form->findChild<QCheckBox*>("jam_procedure_" + name)) box->toggle();
                else missing << name;
            }
            return int(QDialog::Accepted);
        };
    }
};

}  // namespace

class JamPlayTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString settings() const { return path("tapsmith.INI"); }
    QString write(const QString& name, const QByteArray& text) {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path(name)));
        file.write(text);
        return path(name);
    }
    // The window on JAM with Device Corvex and `file` named, its dialogs answered by `answer`.
    MainWindow& open_form(const QString& file, std::function<int(QWidget&)> answer) {
        MainWindow& f = window_.open(settings().toStdString());
        f.file_type_radio->set_item_index(1);
        f.device_dropdown->setCurrentIndex(f.device_dropdown->findText("Corvex"));
        f.svf_filename_edit->setText(file);
        f.jam_dialogs().exec_override = std::move(answer);
        return f;
    }
    static void program(MainWindow& f) { QTest::mouseClick(f.program_button, Qt::LeftButton); }
    static QString verdict(const MainWindow& f) {
        return f.verdict_panel->title_label->text() + " | " + f.verdict_panel->detail_label->text();
    }
    // The .out lines of the latest run as the report copied them: after the second separator.
    static QStringList out_lines(const MainWindow& f) {
        const QStringList lines = report_lines(f);
        const qsizetype second = lines.indexOf(separator, lines.indexOf(separator) + 1);
        return second < 0 ? QStringList{"(no second separator)"} : lines.mid(second + 1);
    }
    QString messages() const { return window_.messages.join('\n'); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // the simulated adapter's default chain, whatever this machine's configuration says
        write("sim.conf", "");
        qputenv("TAPSMITH_SIM", path("sim.conf").toLocal8Bit());
    }
    void cleanupTestCase() { qunsetenv("TAPSMITH_SIM"); }
    void init() {
        QFile::remove(settings());
        QDir::setCurrent(dir_.path());
    }
    void cleanup() { window_.close(); }

    void procedures_switched_in_the_dialog_change_the_run_and_are_kept_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("toggles");
        QTest::addColumn<QStringList>("offered");  // the check boxes as the first run offers them
        QTest::addColumn<QStringList>("out");      // the .out lines of the run
        QTest::addColumn<QStringList>("kept");     // the check boxes the next window offers
        QTest::addColumn<QString>("stored");       // the [JAM_Player] lists, empty: no section
        const QStringList first = {"OPT (optional)=0", "REC (recommended)=1"};
        QTest::newRow("FIRST as offered")
            << 0 << QStringList{} << first << QStringList{"main", "rec", success} << first << "";
        QTest::newRow("FIRST, OPT on") << 0 << QStringList{"OPT"} << first << QStringList{"main", "opt", "rec", success}
                                       << QStringList{"OPT (optional)=1", "REC (recommended)=1"}
                                       << "Enable = OPT\nDisable = \n";
        QTest::newRow("FIRST, REC off") << 0 << QStringList{"REC"} << first << QStringList{"main", success}
                                        << QStringList{"OPT (optional)=0", "REC (recommended)=0"}
                                        << "Enable = \nDisable = REC\n";
        QTest::newRow("FIRST, both switched")
            << 0 << QStringList{"OPT", "REC"} << first << QStringList{"main", "opt", success}
            << QStringList{"OPT (optional)=1", "REC (recommended)=0"} << "Enable = OPT\nDisable = REC\n";
        QTest::newRow("SECOND, OPT2 on") << 1 << QStringList{"OPT2"} << QStringList{"OPT2 (optional)=0"}
                                         << QStringList{"main", "opt2", success} << QStringList{"OPT2 (optional)=1"}
                                         << "Enable = OPT2\nDisable = \n";
    }
    void procedures_switched_in_the_dialog_change_the_run_and_are_kept() {
        QFETCH(int, action);
        QFETCH(QStringList, toggles);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, out);
        QFETCH(QStringList, kept);
        QFETCH(QString, stored);
        const QString file = write("board.jam", two_actions);
        const QString name = action == 0 ? "FIRST" : "SECOND";

        DialogAnswer answer{action, toggles};
        MainWindow& f = open_form(file, answer.exec());
        program(f);
        QCOMPARE(answer.opened, 1);
        QCOMPARE(answer.missing, QStringList{});
        QCOMPARE(answer.shown, offered);
        QVERIFY2(window_.messages.isEmpty(), qPrintable(messages()));
        QCOMPARE(report_lines(f), whole_report(two_action_lines, name, {}, out));
        QCOMPARE(verdict(f), "PASSED | " + success);
        f.close();  // saves the settings
        const std::string ini = read_file(settings());
        if (stored.isEmpty()) {
            QVERIFY2(ini.find("[JAM_Player]") == std::string::npos, ini.c_str());
        } else {
            const std::string section =
                "[JAM_Player]\nVariables = \nProcedures File = " + file.toStdString() + "\n" + stored.toStdString();
            QVERIFY2(ini.find(section) != std::string::npos, ini.c_str());
        }

        // the next window offers the switches as they were left, and the run is the same
        DialogAnswer again{action, {}};
        MainWindow& g = open_form(file, again.exec());
        program(g);
        QCOMPARE(again.shown, kept);
        QCOMPARE(out_lines(g), out);
        QCOMPARE(verdict(g), "PASSED | " + success);

        // another file's run, nothing switched, is not given them and does not take their place
        const QString other = write("other.jam", two_actions);
        DialogAnswer elsewhere{action, {}};
        g.svf_filename_edit->setText(other);
        g.jam_dialogs().exec_override = elsewhere.exec();
        program(g);
        QCOMPARE(elsewhere.shown, offered);
        QCOMPARE(verdict(g), "PASSED | " + success);
        DialogAnswer back{action, {}};
        g.svf_filename_edit->setText(file);
        g.jam_dialogs().exec_override = back.exec();
        program(g);
        QCOMPARE(back.shown, kept);
        QCOMPARE(out_lines(g), out);
    }

    void a_choice_kept_for_one_action_leaves_the_others_alone() {
        // one file, its actions run in turn; each step's switches come on top of those kept
        struct Step {
            int action;
            QStringList toggles;
            QStringList offered;
            QStringList out;
        };
        const std::vector<Step> steps = {
            {0, {"OPT"}, {"OPT (optional)=0", "REC (recommended)=1"}, {"main", "opt", "rec", success}},
            // OPT is kept, but it is none of SECOND's: the player must not be handed it
            {1, {}, {"OPT2 (optional)=0"}, {"main", success}},
            {1, {"OPT2"}, {"OPT2 (optional)=0"}, {"main", "opt2", success}},
            {0, {"REC"}, {"OPT (optional)=1", "REC (recommended)=1"}, {"main", "opt", success}},
            {1, {}, {"OPT2 (optional)=1"}, {"main", "opt2", success}},
            {0, {}, {"OPT (optional)=1", "REC (recommended)=0"}, {"main", "opt", success}},
        };
        const QString file = write("board.jam", two_actions);
        DialogAnswer answer;
        MainWindow& f = open_form(file, answer.exec());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            const QString at = QString("step %1").arg(i);
            answer.action = step.action;
            answer.toggles = step.toggles;
            program(f);
            QVERIFY2(answer.shown == step.offered, qPrintable(at + ": " + answer.shown.join(", ")));
            QVERIFY2(out_lines(f) == step.out, qPrintable(at + ": " + report_lines(f).join("\n")));
            QVERIFY2(verdict(f) == "PASSED | " + success, qPrintable(at + ": " + verdict(f)));
        }
        QCOMPARE(answer.opened, int(steps.size()));
        QVERIFY2(window_.messages.isEmpty(), qPrintable(messages()));
    }

    void a_file_of_one_action_asks_nothing_and_runs_what_was_kept_for_it_data() {
        QTest::addColumn<QString>("kept_for");  // the file the stored lists are for
        QTest::addColumn<QString>("enable");
        QTest::addColumn<QString>("disable");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("nothing kept") << ""
                                      << ""
                                      << "" << QStringList{"main", "rec", success};
        QTest::newRow("OPT on, REC off") << "one.jam"
                                         << "OPT"
                                         << "REC" << QStringList{"main", "opt", success};
        // names the action does not switch that way (the file was edited since, or another
        // action's): left out, so the player does not refuse the run
        QTest::newRow("names it does not switch") << "one.jam"
                                                  << "GONE,REC"
                                                  << "OPT,OLD" << QStringList{"main", "rec", success};
        QTest::newRow("kept for another file") << "other.jam"
                                               << "OPT"
                                               << "REC" << QStringList{"main", "rec", success};
    }
    void a_file_of_one_action_asks_nothing_and_runs_what_was_kept_for_it() {
        QFETCH(QString, kept_for);
        QFETCH(QString, enable);
        QFETCH(QString, disable);
        QFETCH(QStringList, out);
        const QString file = write("one.jam",
                                   "ACTION ONLY = MAIN, OPT OPTIONAL, REC RECOMMENDED;\n"
                                   "PROCEDURE MAIN;\n    PRINT \"main\";\nENDPROC;\n"
                                   "PROCEDURE OPT;\n    PRINT \"opt\";\nENDPROC;\n"
                                   "PROCEDURE REC;\n    PRINT \"rec\";\nENDPROC;\n");
        if (!kept_for.isEmpty())
            write("tapsmith.INI", ("[JAM_Player]\nProcedures File=" + path(kept_for) + "\nEnable=" + enable +
                                   "\nDisable=" + disable + "\n")
                                      .toUtf8());
        DialogAnswer answer;
        MainWindow& f = open_form(file, answer.exec());
        program(f);
        QCOMPARE(answer.opened, 0);
        QVERIFY2(window_.messages.isEmpty(), qPrintable(messages()));
        QCOMPARE(report_lines(f),
                 whole_report({"ACTION ONLY = MAIN, OPT OPTIONAL, REC RECOMMENDED;"}, "ONLY", {}, out));
        QCOMPARE(verdict(f), "PASSED | " + success);
    }

    void lines_show_while_the_player_runs_and_abort_ends_it_data() {
        QTest::addColumn<QByteArray>("statements");  // after the first line and a STATE
        QTest::addColumn<QString>("stopped");        // the last .out line
        // ten minutes: a run that ends by itself fails the report's check
        QTest::newRow("a long WAIT") << QByteArray("WAIT 600000000 USEC;\n    PRINT \"after\";\n")
                                     << "Aborted at line 5";
        QTest::newRow("a long WAIT of TCK cycles")
            << QByteArray("WAIT IDLE, 2000000000 CYCLES, IDLE;\n    PRINT \"after\";\n") << "Aborted at line 5";
        QTest::newRow("an endless loop") << QByteArray("L: GOTO L;\n    PRINT \"after\";\n") << "Aborted at line 5";
    }
    void lines_show_while_the_player_runs_and_abort_ends_it() {
        QFETCH(QByteArray, statements);
        QFETCH(QString, stopped);
        const QString file = write("wait.jam",
                                   "ACTION HOLD = P;\nPROCEDURE P;\n    PRINT \"before\";\n"
                                   "    STATE IDLE;\n    " +
                                       statements + "ENDPROC;\n");
        const QStringList head = {"ACTION HOLD = P;", separator, "Running ... HOLD", ""};
        DialogAnswer answer;
        MainWindow& f = open_form(file, answer.exec());

        // Looked at whenever the window handles its events: once the player's first line is in
        // the report, what the report holds is taken and Abort is pressed.
        int ticks_in_run = 0;
        QStringList during;
        bool abort_shown = false;
        QTimer probe;
        probe.setInterval(1);
        connect(&probe, &QTimer::timeout, this, [&] {
            if (!f.running()) return;
            ++ticks_in_run;
            if (!during.isEmpty() || !report_lines(f).contains("before")) return;
            during = report_lines(f);
            abort_shown = !f.svf_abort_button->isHidden();
            QTest::mouseClick(f.svf_abort_button, Qt::LeftButton);
        });
        probe.start();
        program(f);
        probe.stop();

        // the line came while the player was inside: nothing of what follows its call yet
        QCOMPARE(during, QStringList(head) << "before");
        QVERIFY(abort_shown);
        QVERIFY(ticks_in_run > 0);
        QVERIFY2(window_.messages.isEmpty(), qPrintable(messages()));
        // afterwards each line once, where its file is copied
        QCOMPARE(report_lines(f), QStringList(head) << separator << "before" << stopped);
        QCOMPARE(verdict(f), QString("ABORTED | line 5: stopped by Abort"));
        QVERIFY(f.svf_abort_button->isHidden());
        QVERIFY(f.program_button->isEnabled());
        QVERIFY(!f.running());
    }

    void the_progress_bar_moves_data() {
        QTest::addColumn<QByteArray>("statements");
        QTest::addColumn<QList<int>>("marks");  // the file's PERCENT_DONE values; none: by position
        QTest::newRow("EXPORT PERCENT_DONE")
            << QByteArray(
                   "EXPORT \"PERCENT_DONE\", 25;\nPRINT \"a\";\nEXPORT \"PERCENT_DONE\", 50;\n"
                   "PRINT \"b\";\nPRINT \"c\";\nEXPORT \"PERCENT_DONE\", 75;\nPRINT \"d\";\n")
            << QList<int>{25, 50, 75};
        // the player tells the line it reached whenever it looks for Abort, so before each STATE
        QByteArray lines;
        for (int i = 0; i < 40; ++i) lines += i % 2 == 0 ? "STATE IDLE;\n" : "STATE DRPAUSE;\n";
        QTest::newRow("the position in the file") << lines << QList<int>{};
    }
    void the_progress_bar_moves() {
        QFETCH(QByteArray, statements);
        QFETCH(QList<int>, marks);
        const QString file = write("progress.jam", "ACTION GO = P;\nPROCEDURE P;\n" + statements + "ENDPROC;\n");
        DialogAnswer answer;
        MainWindow& f = open_form(file, answer.exec());
        QList<int> values;  // as a share of the bar's range, in percent
        connect(f.svf_progressbar, &QProgressBar::valueChanged, this, [&](int value) {
            if (f.running() && value >= 0 && f.svf_progressbar->maximum() > 0)
                values << static_cast<int>(std::int64_t{value} * 100 / f.svf_progressbar->maximum());
        });
        program(f);
        QCOMPARE(verdict(f), "PASSED | " + success);
        QVERIFY2(!values.isEmpty() && values.last() == 100, qPrintable(joined(values)));
        if (!marks.isEmpty()) {
            // from the file's first figure on, the bar shows its figures alone, then the end
            const qsizetype first = values.indexOf(marks.first());
            QVERIFY(first >= 0);
            QCOMPARE(values.mid(first), QList<int>(marks) << 100);
            return;
        }
        // by the line reached: forward only, through many positions
        int inside = 0;
        for (qsizetype i = 1; i < values.size(); ++i) {
            QVERIFY2(values[i] > values[i - 1], qPrintable(QString("%1 after %2").arg(values[i]).arg(values[i - 1])));
            if (values[i] > 0 && values[i] < 100) ++inside;
        }
        QVERIFY2(inside >= 20, qPrintable(joined(values)));
    }

    void each_ending_gets_its_verdict_data() {
        QTest::addColumn<QByteArray>("text");  // empty: examples/idcode.stapl
        QTest::addColumn<QString>("variables");
        QTest::addColumn<QString>("target");  // empty: Device Corvex; else Network with this Target
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QStringList>("err");
        QTest::addColumn<QStringList>("out");
        const QByteArray hello = "ACTION RUN = P;\nPROCEDURE P;\n    PRINT \"hello\";\n";
        QTest::newRow("the action's end") << hello + "ENDPROC;\n"
                                          << ""
                                          << ""
                                          << "PASSED | " + success << QStringList{} << QStringList{"hello", success};
        QTest::newRow("EXIT 0") << hello + "    EXIT 0;\nENDPROC;\n"
                                << ""
                                << ""
                                << "PASSED | " + success << QStringList{} << QStringList{"hello", success};
        QTest::newRow("EXIT 6") << hello + "    EXIT 6;\nENDPROC;\n"
                                << ""
                                << ""
                                << "FAILED | Exit code 6: Unrecognized device ID, check REPORT page" << QStringList{}
                                << QStringList{"hello", "Exit code 6: Unrecognized device ID"};
        QTest::newRow("EXIT with a code of the file's own")
            << hello + "    EXIT -3;\nENDPROC;\n"
            << ""
            << ""
            << "FAILED | Exit code -3, check REPORT page" << QStringList{} << QStringList{"hello", "Exit code -3"};
        const QByteArray signed_text = hello + "ENDPROC;\n";
        const std::uint16_t crc = tapsmith::stapl::crc16_x25_without_cr(signed_text.toStdString());
        const auto crc_line = [](std::uint16_t value) {
            return QByteArray("CRC ") + QByteArray::number(value, 16).rightJustified(4, '0').toUpper() + ";\n";
        };
        QTest::newRow("CRC matched") << signed_text + crc_line(crc) << ""
                                     << ""
                                     << "PASSED | " + success << QStringList{} << QStringList{"hello", success};
        const QString damaged = QString::asprintf(
            "Line 5: CRC mismatch: the file's CRC statement gives %04X, its "
            "text gives %04X: the file may be damaged and is not played",
            unsigned(crc ^ 1), unsigned(crc));
        QTest::newRow("CRC mismatched") << signed_text + crc_line(crc ^ 1) << ""
                                        << ""
                                        << "NOT PLAYED | the file was refused: l" + damaged.mid(1)
                                        << QStringList{damaged} << QStringList{"Not played: the file was refused"};
        const QByteArray counter =
            "ACTION RUN = P;\nDATA D;\n    INTEGER N = 1;\nENDDATA;\nPROCEDURE P USES D;\n"
            "    PRINT \"N is \", N;\n    LET N = N / (N - 42);\nENDPROC;\n";
        QTest::newRow("Variables: the file's default")
            << counter << ""
            << ""
            << "PASSED | " + success << QStringList{} << QStringList{"N is 1", success};
        QTest::newRow("Variables: a define the program prints")
            << counter << "N=42"
            << ""
            << "FAILED | line 7: division by zero, check REPORT page" << QStringList{"Line 7: division by zero"}
            << QStringList{"N is 42", "Ended by an error at line 7"};
        QTest::newRow("Variables: a name the file does not declare")
            << counter << "NOPE=1"
            << ""
            << "NOT PLAYED | the request was refused: the initialisation NOPE=1 names no variable the file declares"
            << QStringList{"the initialisation NOPE=1 names no variable the file declares"}
            << QStringList{"Not played: the request was refused"};
        const QStringList ids = {"IDCODE0 = 0C0FFEE1", "IDCODE1 = 1A5E5A01"};
        QTest::newRow("idcode.stapl on the simulated chain")
            << QByteArray() << ""
            << ""
            << "PASSED | " + success << QStringList{}
            << (QStringList(ids) << "device 0 is the expected one" << success);
        QTest::newRow("idcode.stapl expecting another device")
            << QByteArray() << "EXPECTED_IDCODE=$1A5E5A01"
            << ""
            << "FAILED | Exit code 6: Unrecognized device ID, check REPORT page" << QStringList{}
            << (QStringList(ids) << "device 0 is not the expected one"
                                 << "Exit code 6: Unrecognized device ID");
        // the adapter's messages go to the .err file, not to message boxes
        QTest::newRow("no adapter at the Target")
            << QByteArray("ACTION RUN = P;\nPROCEDURE P;\n    STATE IDLE;\nENDPROC;\n") << ""
            << "rbb:127.0.0.1:1"
            << "NO ADAPTER | line 3: the adapter: the link was lost"
            << QStringList{"network: rbb:127.0.0.1:1: cannot connect: Connection refused",
                           "Connection to TARGET has been lost", "Line 3: the adapter: the link was lost"}
            << QStringList{"Ended by an adapter failure at line 3"};
    }
    void each_ending_gets_its_verdict() {
        QFETCH(QByteArray, text);
        QFETCH(QString, variables);
        QFETCH(QString, target);
        QFETCH(QString, verdict);
        QFETCH(QStringList, err);
        QFETCH(QStringList, out);
        // the example is played from a copy: the player writes its files beside the program
        const QString file =
            text.isEmpty()
                ? write("idcode.stapl",
                        QByteArray::fromStdString(read_file(QString(TAPSMITH_SOURCE_DIR) + "/examples/idcode.stapl")))
                : write("run.jam", text);
        DialogAnswer answer;
        MainWindow& f = open_form(file, answer.exec());
        f.jam_variables_edit->setText(variables);
        if (!target.isEmpty()) {
            f.device_dropdown->setCurrentIndex(f.device_dropdown->findText("Network"));
            f.target_edit->setText(target);
        }
        program(f);
        QCOMPARE(answer.opened, 0);
        QVERIFY2(window_.messages.isEmpty(), qPrintable(messages()));
        QCOMPARE(this->verdict(f), verdict);
        const QString action = text.isEmpty() ? "READ_IDCODE" : "RUN";
        const QStringList lines = report_lines(f);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines, whole_report({lines.first()}, action, err, out));
    }

    // An SVF run's "Done" never stands over a JAM run that followed it, whatever that run came to.
    void the_status_bar_keeps_no_word_of_an_earlier_svf_run() {
        const QString svf = write("board.svf", "STATE RESET;\nSTATE IDLE;\n");
        const QString jam = write("board.jam", "ACTION RUN = DO_IT;\nPROCEDURE DO_IT;\nEXIT 6;\nENDPROC;\n");
        DialogAnswer answer;
        MainWindow& f = open_form(svf, answer.exec());
        f.file_type_radio->set_item_index(0);
        program(f);
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("Done      "));
        f.file_type_radio->set_item_index(1);
        f.svf_filename_edit->setText(jam);
        program(f);
        QCOMPARE(f.svf_statusbar->currentMessage(), QString());
        QCOMPARE(this->verdict(f), QString("FAILED | Exit code 6: Unrecognized device ID, check REPORT page"));
    }
};

QTEST_MAIN(JamPlayTest)
#include "jam_play_test.moc"
