// The window's side of a JAM/STAPL run, offscreen: the Variables field checked before the run,
// the procedures of the chosen action as check boxes in the action dialog, what the run is
// handed (Variables, chain options, procedures kept, the Abort flag), Abort shown during the
// run, and the [JAM_Player] settings.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "form_under_test.hpp"
#include "gui/chain_page.hpp"
#include "gui/jam_action_dialog.hpp"
#include "gui/jam_action_request_dialog.hpp"
#include "gui/jam_variables.hpp"
#include "gui/main_window.hpp"
#include "gui/qt_jam_dialogs.hpp"
#include "gui/verdict_panel.hpp"
#include "jam_dialog_probe.hpp"

using tapsmith::gui::JamActionDialog;
using tapsmith::gui::JamActionRequestDialog;
using tapsmith::gui::MainWindow;
using tapsmith::gui::QtJamDialogs;
using tapsmith::jam::ProcedureSwitch;
using tapsmith::testing::shown_switches;
using Switches = std::vector<ProcedureSwitch>;

namespace {

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QStringList to_list(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& item : items) list << QString::fromStdString(item);
    return list;
}

QStringList switch_list(const Switches& switches) {
    QStringList list;
    for (const ProcedureSwitch& s : switches)
        list << QString::fromStdString(s.name) + (s.recommended ? "/R=" : "/O=") + (s.on ? "1" : "0");
    return list;
}

// The procedures of three actions as a STAPL file of a Cyclone part has them: CONFIGURE with
// four OPTIONAL ones and one RECOMMENDED, VERIFY with none, ERASE with one OPTIONAL offered on.
const std::vector<Switches> three_actions = {
    {{"DO_READ_USERCODE", false, false},
     {"DO_HALT_ON_CHIP_CC", false, false},
     {"DO_IGNORE_IDCODE_ERRORS", false, false},
     {"DO_IGNORE_INTOSC_BYPASS", true, true},
     {"DO_BYPASS_SECOND_IDCODE_READ", false, false}},
    {},
    {{"DO_BLANK_CHECK", false, true}},
};
const std::vector<std::string> three_names = {"CONFIGURE", "VERIFY", "ERASE"};

}  // namespace

class JamTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;
    QStringList& messages_ = window_.messages;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString settings() const { return path("tapsmith.INI"); }
    QString write(const QString& name, const std::string& text) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
        return path(name);
    }
    MainWindow& open_form() { return window_.open(settings().toStdString()); }
    // A JAM file of two actions, with the window on JAM and its dialog answered by `answer`.
    MainWindow& open_with_two_actions(std::function<int(QWidget&)> answer) {
        MainWindow& f = open_form();
        f.file_type_radio->set_item_index(1);
        f.svf_filename_edit->setText(
            write("board.jam", "ACTION PROGRAM = P;\nACTION VERIFY = P;\nPROCEDURE P;\nENDPROC;\n"));
        f.jam_dialogs().exec_override = std::move(answer);
        return f;
    }

private slots:
    void init() {
        QFile::remove(settings());
        QFile::remove(path("board.out"));
        QDir::setCurrent(dir_.path());
    }
    void cleanup() { window_.close(); }

    void the_variables_are_split_and_checked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("problem");  // empty: valid
        QTest::newRow("empty") << "" << QStringList{} << "";
        QTest::newRow("blanks and commas only") << " ,\t, " << QStringList{} << "";
        QTest::newRow("one") << "DO_PROGRAM=1" << QStringList{"DO_PROGRAM=1"} << "";
        QTest::newRow("comma and blank") << "DO_PROGRAM=1, DO_VERIFY=0" << QStringList{"DO_PROGRAM=1", "DO_VERIFY=0"}
                                         << "";
        QTest::newRow("blanks, TAB, comma, hex, negative, _")
            << " A=1 B=$1f,C=-5\t_d2=0 " << QStringList{"A=1", "B=$1f", "C=-5", "_d2=0"} << "";
        QTest::newRow("no equals sign")
            << "DO_PROGRAM" << QStringList{}
            << "Variables: \"DO_PROGRAM\" is no NAME=VALUE item (items are separated by blanks or commas)";
        // blanks around the equals sign make three items, the first without one
        QTest::newRow("blanks around =") << "A = 1" << QStringList{}
                                         << "Variables: \"A\" is no NAME=VALUE item (items are separated by "
                                            "blanks or commas)";
        QTest::newRow("a later item is bad, nothing is taken")
            << "A=1 B" << QStringList{}
            << "Variables: \"B\" is no NAME=VALUE item (items are separated by blanks or commas)";
        const QString bad_name = "\" does not begin with a variable name (a letter or _, then letters, digits and _)";
        QTest::newRow("name begins with a digit") << "1X=1" << QStringList{} << "Variables: \"1X=1" + bad_name;
        QTest::newRow("no name") << "=1" << QStringList{} << "Variables: \"=1" + bad_name;
        QTest::newRow("hyphen in the name") << "A-B=1" << QStringList{} << "Variables: \"A-B=1" + bad_name;
        const QString bad_value = "\" has no number for its value (decimal, or $ and hex digits, at most 32 bits)";
        QTest::newRow("word for a value")
            << "DO_PROGRAM=yes" << QStringList{} << "Variables: \"DO_PROGRAM=yes" + bad_value;
        QTest::newRow("no value") << "A=" << QStringList{} << "Variables: \"A=" + bad_value;
        QTest::newRow("$ alone") << "A=$" << QStringList{} << "Variables: \"A=$" + bad_value;
        QTest::newRow("past 32 bits") << "A=4294967296" << QStringList{} << "Variables: \"A=4294967296" + bad_value;
        QTest::newRow("second equals sign") << "A=1=2" << QStringList{} << "Variables: \"A=1=2" + bad_value;
    }
    void the_variables_are_split_and_checked() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QFETCH(QString, problem);
        std::string why = "left from before";
        const std::vector<std::string> got = tapsmith::gui::parse_variables(text.toStdString(), why);
        QCOMPARE(to_list(got), items);
        QCOMPARE(QString::fromStdString(why), problem);
    }

    void the_dialog_shows_the_switches_of_the_action_in_the_combo() {
        JamActionDialog choice(1.0, nullptr);
        JamActionRequestDialog request(1.0, nullptr);
        QtJamDialogs dialogs(choice, request);
        dialogs.offer_procedures(three_actions);
        // each step: the combo position chosen, the boxes it shows, then the box toggled (if any)
        struct Step {
            int action;
            QStringList shown;
            const char* toggle;
        };
        const std::vector<Step> steps = {
            {0,
             {"DO_READ_USERCODE (optional)=0", "DO_HALT_ON_CHIP_CC (optional)=0",
              "DO_IGNORE_IDCODE_ERRORS (optional)=0", "DO_IGNORE_INTOSC_BYPASS (recommended)=1",
              "DO_BYPASS_SECOND_IDCODE_READ (optional)=0"},
             "DO_READ_USERCODE"},
            {0,
             {"DO_READ_USERCODE (optional)=1", "DO_HALT_ON_CHIP_CC (optional)=0",
              "DO_IGNORE_IDCODE_ERRORS (optional)=0", "DO_IGNORE_INTOSC_BYPASS (recommended)=1",
              "DO_BYPASS_SECOND_IDCODE_READ (optional)=0"},
             "DO_IGNORE_INTOSC_BYPASS"},
            {1, {}, nullptr},
            {2, {"DO_BLANK_CHECK (optional)=1"}, "DO_BLANK_CHECK"},
            {2, {"DO_BLANK_CHECK (optional)=0"}, nullptr},
            // back to the first: what was switched there is kept
            {0,
             {"DO_READ_USERCODE (optional)=1", "DO_HALT_ON_CHIP_CC (optional)=0",
              "DO_IGNORE_IDCODE_ERRORS (optional)=0", "DO_IGNORE_INTOSC_BYPASS (recommended)=0",
              "DO_BYPASS_SECOND_IDCODE_READ (optional)=0"},
             nullptr},
        };
        QString first_shown;
        std::vector<QStringList> shown;  // at each step
        std::vector<bool> none_label;    // "(none to switch)" shown at each step
        dialogs.exec_override = [&](QWidget& dialog) {
            auto& form = static_cast<JamActionDialog&>(dialog);
            first_shown = form.jam_action_combo->currentText();
            for (const Step& step : steps) {
                form.jam_action_combo->setCurrentIndex(step.action);
                shown.push_back(shown_switches(form));
                none_label.push_back(!form.jam_no_procedures_label->isHidden());
                if (step.toggle == nullptr) continue;
                if (auto* box = form.findChild<QCheckBox*>(QString("jam_procedure_") + step.toggle)) box->toggle();
            }
            return int(QDialog::Accepted);
        };
        QCOMPARE(dialogs.choose_action(three_names), std::optional<std::size_t>(0));
        QCOMPARE(first_shown, QString("CONFIGURE"));
        QCOMPARE(shown.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            QVERIFY2(shown[i] == steps[i].shown, qPrintable(QString("step %1: ").arg(i) + shown[i].join(", ")));
            QCOMPARE(none_label[i], steps[i].shown.isEmpty());
        }
        const auto chosen = dialogs.chosen_procedures();
        QVERIFY(chosen.has_value());
        QCOMPARE(switch_list(*chosen),
                 (QStringList{"DO_READ_USERCODE/O=1", "DO_HALT_ON_CHIP_CC/O=0", "DO_IGNORE_IDCODE_ERRORS/O=0",
                              "DO_IGNORE_INTOSC_BYPASS/R=0", "DO_BYPASS_SECOND_IDCODE_READ/O=0"}));
        // the window takes what the run was handed, once
        const auto taken = dialogs.take_chosen();
        QVERIFY(taken.has_value());
        QCOMPARE(switch_list(*taken), switch_list(*chosen));
        QVERIFY(!dialogs.take_chosen().has_value());
    }

    void the_choice_returns_the_switches_of_the_action_chosen_data() {
        QTest::addColumn<int>("result");  // QDialog::Accepted or Rejected
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("chosen");  // empty: nothing returned
        QTest::newRow("OK on the first") << int(QDialog::Accepted) << 0
                                         << QStringList{"DO_READ_USERCODE/O=0", "DO_HALT_ON_CHIP_CC/O=0",
                                                        "DO_IGNORE_IDCODE_ERRORS/O=0", "DO_IGNORE_INTOSC_BYPASS/R=1",
                                                        "DO_BYPASS_SECOND_IDCODE_READ/O=0"};
        QTest::newRow("OK on one without switches") << int(QDialog::Accepted) << 1 << QStringList{};
        QTest::newRow("OK on the last, as offered") << int(QDialog::Accepted) << 2 << QStringList{"DO_BLANK_CHECK/O=1"};
        QTest::newRow("Cancel") << int(QDialog::Rejected) << 2 << QStringList{};
    }
    void the_choice_returns_the_switches_of_the_action_chosen() {
        QFETCH(int, result);
        QFETCH(int, action);
        QFETCH(QStringList, chosen);
        JamActionDialog choice(1.0, nullptr);
        JamActionRequestDialog request(1.0, nullptr);
        QtJamDialogs dialogs(choice, request);
        dialogs.offer_procedures(three_actions);
        dialogs.exec_override = [&](QWidget&) {
            choice.jam_action_combo->setCurrentIndex(action);
            return result;
        };
        const auto index = dialogs.choose_action(three_names);
        QCOMPARE(index.has_value(), result == QDialog::Accepted);
        const auto switches = index ? dialogs.chosen_procedures() : std::nullopt;
        QCOMPARE(switches ? switch_list(*switches) : QStringList{}, chosen);
        QCOMPARE(dialogs.take_chosen().has_value(), !chosen.isEmpty());
    }

    void the_dialog_keeps_its_size_without_procedures_and_grows_with_them_data() {
        QTest::addColumn<int>("rows");        // switches of the one action offered; -1: none offered
        QTest::addColumn<int>("shown_rows");  // rows of check boxes the dialog has room for
        QTest::newRow("none offered") << -1 << 0;
        QTest::newRow("offered, none to switch") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("as many as fit") << JamActionDialog::max_visible_rows << JamActionDialog::max_visible_rows;
        QTest::newRow("more scroll") << 30 << JamActionDialog::max_visible_rows;
    }
    void the_dialog_keeps_its_size_without_procedures_and_grows_with_them() {
        QFETCH(int, rows);
        QFETCH(int, shown_rows);
        JamActionDialog choice(1.0, nullptr);
        JamActionRequestDialog request(1.0, nullptr);
        QtJamDialogs dialogs(choice, request);
        // a run with switches first: the plain size must come back after it
        dialogs.offer_procedures({{{"DO_X", false, false}}});
        dialogs.exec_override = [](QWidget&) { return int(QDialog::Rejected); };
        dialogs.choose_action({"A", "B"});
        if (rows >= 0) {
            Switches switches;
            for (int i = 0; i < rows; ++i) switches.push_back({"DO_" + std::to_string(i), i % 2 == 0, i % 2 == 0});
            dialogs.offer_procedures({switches, {}});
        }
        QSize size;
        QRect area;
        bool area_shown = false;
        int ok_top = 0;
        int scroll_range = 0;
        int boxes = 0;
        dialogs.exec_override = [&](QWidget& dialog) {
            auto& form = static_cast<JamActionDialog&>(dialog);
            size = form.size();
            area_shown = !form.jam_procedures_area->isHidden();
            area = form.jam_procedures_area->geometry();
            for (auto* button : form.findChildren<QPushButton*>())
                if (button->text() == "OK") ok_top = button->y();
            boxes = static_cast<int>(shown_switches(form).size());
            form.show();  // laid out, so that the list's scroll range is known
            QCoreApplication::processEvents();
            scroll_range = form.jam_procedures_area->verticalScrollBar()->maximum();
            form.hide();
            return int(QDialog::Accepted);
        };
        QCOMPARE(dialogs.choose_action({"A", "B"}), std::optional<std::size_t>(0));
        QCOMPARE(boxes, std::max(rows, 0));
        QCOMPARE(area_shown, shown_rows > 0);
        // the plain dialog as it always stood, but as wide as its hint needs with this font
        const JamActionDialog fresh(1.0, nullptr);
        QVERIFY(fresh.width() >= 379);
        for (const QLabel* label : fresh.findChildren<QLabel*>())
            QVERIFY2(label->isHidden() || label->geometry().right() < fresh.width(), qPrintable(label->text()));
        if (shown_rows == 0) {
            QCOMPARE(size, QSize(fresh.width(), 130));
            QCOMPARE(ok_top, 84);
            return;
        }
        QCOMPARE(size.height(), 138 + 20 * shown_rows);
        QVERIFY(size.width() >= fresh.width());
        QCOMPARE(area.height(), 20 * shown_rows);
        QVERIFY2(ok_top >= area.bottom(),
                 qPrintable(QString("OK at %1, list ends at %2").arg(ok_top).arg(area.bottom())));
        QCOMPARE(scroll_range > 0, rows > shown_rows);
    }

    void invalid_variables_refuse_the_run_data() {
        QTest::addColumn<QString>("variables");
        QTest::addColumn<bool>("runs");
        QTest::newRow("none") << "" << true;
        QTest::newRow("valid") << "DO_PROGRAM=1, DO_VERIFY=$0" << true;
        QTest::newRow("no equals sign") << "DO_PROGRAM" << false;
        QTest::newRow("bad name") << "9=1" << false;
        QTest::newRow("bad number") << "DO_PROGRAM=on" << false;
    }
    void invalid_variables_refuse_the_run() {
        QFETCH(QString, variables);
        QFETCH(bool, runs);
        MainWindow& f = open_form();
        f.file_type_radio->set_item_index(1);
        f.svf_filename_edit->setText(write("board.jam", "ACTION PROGRAM = P;\nPROCEDURE P;\nENDPROC;\n"));
        f.svf_report->setPlainText("the report of the run before");
        f.jam_variables_edit->setText(variables);
        f.on_program_clicked();
        QCOMPARE(QFile::exists(path("board.out")), runs);
        if (runs) {
            QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("\n")));
            QVERIFY(f.svf_report->toPlainText().contains("Running ... PROGRAM"));
            return;
        }
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.first().startsWith("Variables: \"" + variables + "\""), qPrintable(messages_.first()));
        QCOMPARE(f.svf_report->toPlainText(), QString("the report of the run before"));
        QCOMPARE(f.verdict_panel->title_label->text(), QString("NOT PLAYED"));
        QCOMPARE(f.verdict_panel->detail_label->text(), QString("the Variables are not valid: the player did not run"));
    }

    void the_request_carries_the_variables_chain_options_and_abort_flag_data() {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<int>("device");  // -1 none
        QTest::addColumn<bool>("preflight");
        QTest::addColumn<int>("tap");  // -1 none
        QTest::newRow("no chain") << "" << -1 << false << -1;
        QTest::newRow("preflight alone") << "" << -1 << true << -1;
        QTest::newRow("IR lengths and device") << "10,8" << 1 << true << 1;
        QTest::newRow("IR lengths, preflight off") << "10,8,5" << 0 << false << 0;
    }
    void the_request_carries_the_variables_chain_options_and_abort_flag() {
        QFETCH(QString, chain);
        QFETCH(int, device);
        QFETCH(bool, preflight);
        QFETCH(int, tap);
        MainWindow& f = open_form();
        f.jam_variables_edit->setText("A=1,B=$2 C=-3");
        f.chain_page->set_chain(chain.toStdString(), device);
        f.preflight_check->setChecked(preflight);
        std::string not_played;
        const auto request = f.jam_request(not_played);
        QVERIFY(request.has_value());
        QCOMPARE(to_list(request->defines), (QStringList{"A=1", "B=$2", "C=-3"}));
        QCOMPARE(QString::fromStdString(request->chain), chain);
        QCOMPARE(request->tap.value_or(-1), tap);
        QCOMPARE(request->preflight, preflight);
        QVERIFY(request->enable.empty());
        QVERIFY(request->disable.empty());
        // the flag is the one Abort sets
        QCOMPARE(request->abort_requested, &f.control().abort_requested);
        f.control().abort_requested = false;
        f.on_abort_clicked();
        QVERIFY(*request->abort_requested);
    }

    void chain_lengths_that_are_no_chain_refuse_the_run() {
        MainWindow& f = open_form();
        f.file_type_radio->set_item_index(1);
        f.svf_filename_edit->setText(write("board.jam", "ACTION PROGRAM = P;\nPROCEDURE P;\nENDPROC;\n"));
        f.chain_page->set_chain("10,x", -1);
        f.on_program_clicked();
        QVERIFY(!QFile::exists(path("board.out")));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.first().startsWith("The chain's IR lengths \"10,x\": "), qPrintable(messages_.first()));
        QCOMPARE(f.verdict_panel->title_label->text(), QString("NOT PLAYED"));
    }

    void abort_is_shown_during_a_jam_run_and_sets_the_flag_it_polls() {
        bool shown_during_run = false;
        bool flag_at_dialog = true;
        MainWindow* form = nullptr;
        MainWindow& f = open_with_two_actions([&](QWidget&) {
            shown_during_run = !form->svf_abort_button->isHidden();
            flag_at_dialog = form->control().abort_requested;
            QTest::mouseClick(form->svf_abort_button, Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        form = &f;
        f.control().abort_requested = true;  // left from an earlier run: cleared when this one starts
        f.on_program_clicked();
        QVERIFY(shown_during_run);
        QVERIFY(!flag_at_dialog);
        QVERIFY(f.control().abort_requested);  // the click reached the flag
        QVERIFY(f.svf_abort_button->isHidden());
        QVERIFY(f.program_button->isEnabled());
    }

    void procedures_kept_for_a_file_go_to_its_next_run_data() {
        QTest::addColumn<QString>("kept_for");  // the file they were switched for
        QTest::addColumn<QStringList>("enable");
        QTest::addColumn<QStringList>("disable");
        QTest::newRow("this file") << "board.jam" << QStringList{"DO_BLANK_CHECK"} << QStringList{"DO_VERIFY"};
        QTest::newRow("another file") << "other.jam" << QStringList{} << QStringList{};
    }
    void procedures_kept_for_a_file_go_to_its_next_run() {
        QFETCH(QString, kept_for);
        QFETCH(QStringList, enable);
        QFETCH(QStringList, disable);
        const QString board = write("board.jam", "ACTION PROGRAM = P;\nPROCEDURE P;\nENDPROC;\n");
        write("tapsmith.INI", "[JAM_Player]\nProcedures File=" + path(kept_for).toStdString() +
                                  "\nEnable=DO_BLANK_CHECK\nDisable=DO_VERIFY\n");
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(board);
        std::string not_played;
        const auto request = f.jam_request(not_played);
        QVERIFY(request.has_value());
        QCOMPARE(to_list(request->enable), enable);
        QCOMPARE(to_list(request->disable), disable);
    }

    void the_switches_left_in_the_dialog_replace_those_kept() {
        MainWindow& f = open_form();
        struct Step {
            const char* file;
            Switches switches;
            QStringList enable, disable;  // kept afterwards
            const char* kept_for;         // nullptr: none
        };
        const std::vector<Step> steps = {
            // as they run by default: nothing to keep
            {"a.jam", {{"O1", false, false}, {"R1", true, true}}, {}, {}, nullptr},
            {"a.jam", {{"O1", false, true}, {"R1", true, false}}, {"O1"}, {"R1"}, "a.jam"},
            // another action of the same file: its switches join those kept
            {"a.jam", {{"O2", false, true}}, {"O1", "O2"}, {"R1"}, "a.jam"},
            // switched back to the default: dropped
            {"a.jam", {{"O1", false, false}, {"R1", true, true}}, {"O2"}, {}, "a.jam"},
            // another file run with nothing switched: the first one's stay
            {"b.jam", {{"R9", true, true}, {"O9", false, false}}, {"O2"}, {}, "a.jam"},
            // another file with a switch: what was kept for the first is gone
            {"b.jam", {{"R9", true, false}}, {}, {"R9"}, "b.jam"},
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            f.keep_procedure_choice(path(step.file).toStdString(), step.switches);
            const auto& kept = f.jam_choices();
            QVERIFY2(to_list(kept.enable) == step.enable, qPrintable(QString("step %1").arg(i)));
            QVERIFY2(to_list(kept.disable) == step.disable, qPrintable(QString("step %1").arg(i)));
            QCOMPARE(QString::fromStdString(kept.procedures_file),
                     step.kept_for != nullptr ? path(step.kept_for) : QString());
        }
        // and they are saved with the window
        f.close();
        const std::string text = read_file(settings());
        QVERIFY2(text.find("[JAM_Player]\nVariables = \nProcedures File = " + path("b.jam").toStdString() +
                           "\nEnable = \nDisable = R9\n") != std::string::npos,
                 text.c_str());
    }

    void the_variables_field_is_for_jam_and_kept_in_the_settings() {
        MainWindow& f = open_form();
        QVERIFY(!f.jam_variables_edit->isEnabled());  // File Type SVF
        f.file_type_radio->set_item_index(1);
        QVERIFY(f.jam_variables_edit->isEnabled());
        f.file_type_radio->set_item_index(0);
        QVERIFY(!f.jam_variables_edit->isEnabled());
        // never used: no section
        f.close();
        QVERIFY(QFile::exists(settings()));
        const std::string never_used = read_file(settings());
        QVERIFY2(never_used.find("JAM_Player") == std::string::npos, never_used.c_str());

        MainWindow& g = open_form();
        g.jam_variables_edit->setText("DO_PROGRAM=1, DO_VERIFY=1");
        g.close();
        const std::string used = read_file(settings());
        QVERIFY2(used.find("[JAM_Player]\nVariables = DO_PROGRAM=1, DO_VERIFY=1\n") != std::string::npos, used.c_str());
        MainWindow& h = open_form();
        QCOMPARE(h.jam_variables_edit->text(), QString("DO_PROGRAM=1, DO_VERIFY=1"));
        // given up again: the file is as it was before
        h.jam_variables_edit->clear();
        h.close();
        QCOMPARE(read_file(settings()), never_used);
    }
};

QTEST_MAIN(JamTest)
#include "jam_test.moc"
