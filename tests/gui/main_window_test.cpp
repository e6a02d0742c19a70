// The main window, offscreen: controls and defaults, runs, Abort, ESC, settings, batch run.
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "form_under_test.hpp"
#include "gui/jam_action_dialog.hpp"
#include "gui/jam_action_request_dialog.hpp"
#include "gui/looping_window.hpp"
#include "gui/main_window.hpp"
#include "gui/mismatch_view.hpp"
#include "gui/qt_jam_dialogs.hpp"
#include "platform/version.hpp"

using tapsmith::gui::LoopingWindow;
using tapsmith::gui::MainWindow;

namespace {

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

QStringList report_lines(const MainWindow& form) {
    QStringList lines;
    for (QTextBlock b = form.svf_report->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;
    std::unique_ptr<LoopingWindow>& looping_ = window_.looping;
    QStringList& messages_ = window_.messages;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString settings() const { return path("tapsmith.INI"); }
    QString write(const QString& name, const std::string& text) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
        return path(name);
    }
    // A fresh window over the settings file, as at start-up.
    MainWindow& open_form() { return window_.open(settings().toStdString()); }

private slots:
    void init() {
        QFile::remove(settings());
        QDir::setCurrent(dir_.path());
    }
    void cleanup() { window_.close(); }

    void first_start_shows_the_defaults() {
        MainWindow& f = open_form();
        QCOMPARE(f.windowTitle(), QString("Tapsmith - Version 1.01"));
        // the caption's version is the build's, which --version prints
        QCOMPARE(f.windowTitle(), QString("Tapsmith - Version ") + tapsmith::platform::version);
        QCOMPARE(f.pages->currentIndex(), 0);
        QCOMPARE(f.pages->tabText(0), QString("Program"));
        QCOMPARE(f.pages->tabText(2), QString("Options"));
        QCOMPARE(f.file_type_radio->item_index(), 0);
        QCOMPARE(f.options_svf_fileformat_radio->item_index(), 0);
        QVERIFY(f.options_svf_syntax_check->isChecked());
        QVERIFY(f.options_svf_execute_check->isChecked());
        QVERIFY(!f.options_svf_logging_check->isChecked());
        QVERIFY(!f.create_txt_report_check->isChecked());
        QVERIFY(!f.options_svf_show_retry_check->isChecked());
        QCOMPARE(f.options_sdr_error_radio->item_index(), 1);
        QCOMPARE(f.options_sdr_retry->text(), QString("10"));
        QCOMPARE(f.options_sdr_retry->maxLength(), 2);
        QCOMPARE(f.options_sdr_retry->toolTip(), QString("Decimal number 1 .. 99"));
        QCOMPARE(f.xsvf_runtest_radio->item_index(), 1);
        QCOMPARE(f.device_dropdown->currentText(), QString("Corvex"));  // over the design's Corvex2
        QCOMPARE(f.port_dropdown->currentText(), QString("USB 0"));
        QCOMPARE(f.port_dropdown->count(), 16);
        QCOMPARE(f.tck_dropdown->currentText(), QString("6 Mhz."));
        QCOMPARE(f.tck_dropdown->itemText(7), QString("1 Khz."));
        QCOMPARE(f.device_dropdown->count(), 6);
        QCOMPARE(f.device_dropdown->itemText(2), QString("FTDI"));
        QCOMPARE(f.device_dropdown->itemText(3), QString("Network"));
        QCOMPARE(f.device_dropdown->itemText(4), QString("USB-Blaster"));
        QCOMPARE(f.device_dropdown->itemText(5), QString("CMSIS-DAP"));
        QCOMPARE(f.target_edit->text(), QString());
        QVERIFY(!f.target_edit->isEnabled());
        f.device_dropdown->setCurrentIndex(3);
        QVERIFY(f.target_edit->isEnabled());
        f.device_dropdown->setCurrentIndex(2);
        QVERIFY(!f.target_edit->isEnabled());
        f.device_dropdown->setCurrentIndex(5);
        QVERIFY(f.target_edit->isEnabled());
        QVERIFY(f.target_edit->toolTip().contains("dap:HOST:PORT"));
        f.device_dropdown->setCurrentIndex(0);
        QVERIFY(f.svf_abort_button->isHidden());
        QVERIFY(f.option_tap_trst_error_radio->isHidden());
        QVERIFY(f.svf_report->isReadOnly());
        QCOMPARE(looping_->windowTitle(), QString("Looping ..."));
        QCOMPARE(looping_->looping_label->text(), QString("Looping until you hit the 'ESC' key ..."));
        QVERIFY(looping_->looping_label->font().bold());
        QVERIFY(looping_->isHidden());
    }

    void version_caption_pads_the_minor_version() {
        QCOMPARE(MainWindow::version_caption("1", "$Revision: 1 $"), std::string("Tapsmith - Version 1.01"));
        QCOMPARE(MainWindow::version_caption("2", "$Revision: 17 $"), std::string("Tapsmith - Version 2.17"));
    }

    void program_with_both_passes_reports_each_pass() {
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(write("p.svf", "FOO;\nENDDR IDLE;\n"));
        QTest::mouseClick(f.program_button, Qt::LeftButton);
        const QStringList expected = {"SYNTAX CHECK",
                                      "Line   1  FOO       UNKNOWN COMMAND or KEYWORD",
                                      "",
                                      "Commands: 2",
                                      "Lines:    3",
                                      "Errors:   1",
                                      "",
                                      "RUNNING",
                                      "Line   1  FOO       UNKNOWN COMMAND or KEYWORD",
                                      "",
                                      "Commands: 2",
                                      "Lines:    3",
                                      "Errors:   1"};
        QCOMPARE(report_lines(f), expected);
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("ERRORS found, check REPORT page"));
        QVERIFY(f.svf_abort_button->isHidden());
        QCOMPARE(f.svf_progressbar->value(), f.svf_progressbar->maximum());
        QVERIFY(f.program_button->isEnabled());
    }

    void full_svf_plays_what_the_plain_player_only_points_to() {
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(write("vendor.svf", "FREQUENCY 1.00E+06 HZ;\nRUNTEST 1.00E-03 SEC;\n"));
        f.options_svf_execute_check->setChecked(false);
        f.on_program_clicked();
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("ERRORS found, check REPORT page"));
        QVERIFY(!f.full_svf_hint->isHidden());
        f.full_svf_check->setChecked(true);
        f.on_program_clicked();
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("No errors found."));
        QVERIFY(f.full_svf_hint->isHidden());
    }

    void xsvf_format_plays_the_file_as_xsvf() {
        MainWindow& f = open_form();
        // XSTATE IDLE, then a byte that names no command
        f.svf_filename_edit->setText(write("p.xsvf", std::string("\x12\x01\x05", 3)));
        f.options_svf_fileformat_radio->group()->button(1)->click();
        QCOMPARE(f.current_options().file_format, tapsmith::run::FileFormat::Xsvf);
        QTest::mouseClick(f.program_button, Qt::LeftButton);
        const QStringList expected = {"SYNTAX CHECK",
                                      "Byte   2  0x05      UNKNOWN XSVF COMMAND",
                                      "",
                                      "Commands: 2",
                                      "Bytes:    3",
                                      "Errors:   1",
                                      "",
                                      "RUNNING",
                                      "Byte   2  0x05      UNKNOWN XSVF COMMAND",
                                      "",
                                      "Commands: 2",
                                      "Bytes:    3",
                                      "Errors:   1"};
        QCOMPARE(report_lines(f), expected);
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("ERRORS found, check REPORT page"));
        QCOMPARE(f.batch_run(path("p.xsvf").toStdString()), 1);
    }

    void execute_unchecked_runs_only_the_syntax_check() {
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(write("p.svf", "ENDDR IDLE;\n"));
        f.options_svf_execute_check->setChecked(false);
        f.on_program_clicked();
        QCOMPARE(report_lines(f).first(), QString("SYNTAX CHECK"));
        QVERIFY(!report_lines(f).contains("RUNNING"));
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("No errors found."));
        QVERIFY(!f.svf_abort_button->isHidden());  // stays shown until the next run
    }

    void abort_stops_the_pass() {
        MainWindow& f = open_form();
        std::string text;
        for (int i = 0; i < 100; ++i) text += "ENDDR IDLE;\n";
        f.svf_filename_edit->setText(write("p.svf", text));
        f.options_svf_syntax_check->setChecked(false);
        QTimer::singleShot(0, &f, [&f] { QTest::mouseClick(f.svf_abort_button, Qt::LeftButton); });
        f.on_program_clicked();
        const QStringList r = report_lines(f);
        QVERIFY(r.contains("*** USER ABORTED ***"));
        QCOMPARE(r.at(r.size() - 3), QString("Commands: 16"));
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("ABORTED"));
    }

    void abort_ends_a_long_wait() {
        MainWindow& f = open_form();
        // a wait of a minute on the platform clock, no adapter
        f.svf_filename_edit->setText(write("wait.svf", "RUNTEST 60000000 TCK;\nENDDR IDLE;\n"));
        f.options_svf_syntax_check->setChecked(false);
        f.xsvf_runtest_radio->set_item_index(0);
        f.device_dropdown->setCurrentIndex(-1);
        QElapsedTimer clock;
        qint64 clicked_at = -1;
        QTimer::singleShot(300, &f, [&] {
            clicked_at = clock.elapsed();
            QTest::mouseClick(f.svf_abort_button, Qt::LeftButton);
        });
        clock.start();
        f.on_program_clicked();
        const qint64 ended_at = clock.elapsed();
        QVERIFY(clicked_at >= 0);  // the window processed its events during the wait
        // half a second on an idle machine; the bound leaves room for a busy one
        QVERIFY2(ended_at - clicked_at < 5'000, qPrintable(QString::number(ended_at - clicked_at)));
        const QStringList r = report_lines(f);
        QVERIFY(r.contains("*** USER ABORTED ***"));
        QCOMPARE(r.at(r.size() - 3), QString("Commands: 1"));
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("ABORTED"));
    }

    void esc_ends_an_esc_loop_from_either_window_data() {
        QTest::addColumn<bool>("in_looping_window");
        QTest::newRow("looping window") << true;
        QTest::newRow("main window") << false;
    }
    void esc_ends_an_esc_loop_from_either_window() {
        QFETCH(bool, in_looping_window);
        MainWindow& f = open_form();
        f.svf_filename_edit->setText(write("loop.svf", "!LOOP TO_ESC\nENDDR IDLE;\n!END_LOOP\nFOO;\n"));
        f.options_svf_syntax_check->setChecked(false);
        bool shown_while_looping = false;
        bool bar_hidden_while_looping = false;
        QTimer::singleShot(0, &f, [&] {
            shown_while_looping = looping_->isVisible();
            bar_hidden_while_looping = f.svf_progressbar->isHidden();
            QTest::keyClick(in_looping_window ? static_cast<QWidget*>(looping_.get()) : f.svf_filename_edit,
                            Qt::Key_Escape);
        });
        f.on_program_clicked();
        QVERIFY(shown_while_looping);
        QVERIFY(bar_hidden_while_looping);
        QVERIFY(looping_->isHidden());
        QVERIFY(!f.svf_progressbar->isHidden());
        // the statement after the loop ran: the loop ended
        QVERIFY(report_lines(f).filter("FOO       UNKNOWN COMMAND or KEYWORD").size() == 1);
    }

    void settings_round_trip_restores_every_control() {
        MainWindow& f = open_form();
        f.pages->setCurrentIndex(1);
        f.file_type_radio->set_item_index(1);
        f.create_txt_report_check->setChecked(true);
        f.options_svf_fileformat_radio->set_item_index(1);
        f.options_svf_logging_check->setChecked(true);
        f.options_svf_syntax_check->setChecked(false);
        f.options_svf_execute_check->setChecked(false);
        f.svf_filename_edit->setText("/boards/main board.svf");
        f.options_sdr_error_radio->set_item_index(0);
        f.options_sdr_retry->setText("x7");
        f.options_svf_show_retry_check->setChecked(true);
        f.xsvf_runtest_radio->set_item_index(0);
        f.device_dropdown->setCurrentIndex(-1);
        f.target_edit->setText("xvc:[fe80::1]:2542");
        f.port_dropdown->setCurrentIndex(12);
        f.tck_dropdown->setCurrentIndex(6);
        f.full_svf_check->setChecked(true);
        f.signal_dump_check->setChecked(true);
        f.close();  // closing saves

        MainWindow& g = open_form();
        QCOMPARE(g.pages->currentIndex(), 1);
        QCOMPARE(g.file_type_radio->item_index(), 1);
        QVERIFY(g.create_txt_report_check->isChecked());
        QCOMPARE(g.options_svf_fileformat_radio->item_index(), 1);
        QVERIFY(g.options_svf_logging_check->isChecked());
        QVERIFY(!g.options_svf_syntax_check->isChecked());
        QVERIFY(!g.options_svf_execute_check->isChecked());
        QCOMPARE(g.svf_filename_edit->text(), QString("/boards/main board.svf"));
        QCOMPARE(g.options_sdr_error_radio->item_index(), 0);
        QCOMPARE(g.options_sdr_retry->text(), QString("x7"));
        QVERIFY(g.options_svf_show_retry_check->isChecked());
        QCOMPARE(g.xsvf_runtest_radio->item_index(), 0);
        QCOMPARE(g.device_dropdown->currentIndex(), -1);
        QCOMPARE(g.target_edit->text(), QString("xvc:[fe80::1]:2542"));
        QCOMPARE(g.port_dropdown->currentIndex(), 12);
        QCOMPARE(g.tck_dropdown->currentIndex(), 6);
        QVERIFY(g.full_svf_check->isChecked());
        QVERIFY(g.signal_dump_check->isChecked());
    }

    void the_signal_dump_box_fits_under_full_svf() {
        MainWindow& f = open_form();
        // the layouts place the controls of a page when it is shown
        f.pages->setCurrentIndex(2);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(!f.signal_dump_check->isChecked());
        QCOMPARE(f.signal_dump_check->text(), QString("Write signal dump (.vcd)"));
        auto* box = f.signal_dump_check->parentWidget();
        QVERIFY(box->rect().contains(f.signal_dump_check->geometry()));
        QVERIFY(f.signal_dump_check->sizeHint().width() <= f.signal_dump_check->width());
        QVERIFY(f.signal_dump_check->geometry().top() >= f.full_svf_check->geometry().bottom());
        QVERIFY(box->parentWidget()->rect().contains(box->geometry()));
    }

    // One device whose IDCODE reads back 06E5E093; the file expects 06E5E09C: bits 0-3 differ.
    void a_failed_scan_opens_its_bits_from_the_report() {
        qputenv("TAPSMITH_SIM", write("sim.conf", "device = plain ir=8 idcode=0x06E5E093\n").toLocal8Bit());
        MainWindow& f = open_form();
        f.options_sdr_error_radio->set_item_index(0);  // Stop: one try
        f.options_svf_syntax_check->setChecked(false);
        f.signal_dump_check->setChecked(true);
        f.svf_filename_edit->setText(write("idcode.svf", "SIR 8 TDI(01);\nSDR 32 TDI(0) TDO(06E5E09C);\n"));
        QVERIFY(!f.details_button->isEnabled());
        f.on_program_clicked();
        qunsetenv("TAPSMITH_SIM");
        const QStringList report = report_lines(f);
        QCOMPARE(report, (QStringList{"RUNNING", "Line   2  SDR       Mismatch on expected SCAN value",
                                      "Line   2  SDR        sent: 06E5E09C", "Line   2  SDR        mask: FFFFFFFF",
                                      "Line   2  SDR        back: 06E5E093", "Line   2  SDR        FAILED AFTER 1 TRY",
                                      "", "Commands: 2", "Lines:    2", "Errors:   5"}));
        QVERIFY(QFile::exists(path("idcode.vcd")));
        QVERIFY(f.details_button->isEnabled());

        // a double-click on any of its lines opens the view; other lines do not
        f.show();
        f.pages->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const auto double_click_line = [&f](int line) {
            QTextCursor cursor(f.svf_report->document()->findBlockByNumber(line));
            f.svf_report->setTextCursor(cursor);
            QTest::mouseDClick(f.svf_report->viewport(), Qt::LeftButton, {}, f.svf_report->cursorRect().center());
        };
        double_click_line(0);
        QVERIFY(f.mismatch_view->isHidden());
        double_click_line(3);
        QVERIFY(f.mismatch_view->isVisible());
        QCOMPARE(f.mismatch_view->count_label->text(),
                 QString("4 bits differ under the mask. Bit 0, the first bit shifted, is on the left."));
        const QString rows = f.mismatch_view->bits_text->toPlainText();
        QVERIFY2(rows.contains("data (SDR): 32 bits, bits 0-3 differ: 4 of 32 under the mask\n"), qPrintable(rows));
        QVERIFY2(rows.contains("captured  11001001 00000111 10100111 01100000\ndiffer    ^^^^\n"), qPrintable(rows));
        // the differing bits are marked in the rows, the others are not
        const QTextBlock captured =
            f.mismatch_view->bits_text->document()->findBlockByNumber(rows.left(rows.indexOf("captured")).count('\n'));
        QCOMPARE(captured.text().left(8), QString("captured"));
        const auto marked = [&captured](int column) {
            for (const QTextLayout::FormatRange& r : captured.textFormats())
                if (column >= r.start && column < r.start + r.length &&
                    r.format.hasProperty(QTextFormat::BackgroundBrush))
                    return true;
            return false;
        };
        QVERIFY(marked(10) && marked(13));
        QVERIFY(!marked(14) && !marked(19));
        QTest::mouseClick(f.mismatch_view->copy_button, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), rows);

        // Details: the failed scan at the cursor, else the last one; the report stays as it was
        f.mismatch_view->hide();
        f.svf_report->setTextCursor(QTextCursor(f.svf_report->document()->findBlockByNumber(8)));
        QTest::mouseClick(f.details_button, Qt::LeftButton);
        QVERIFY(f.mismatch_view->isVisible());
        QCOMPARE(report_lines(f), report);
    }

    void settings_values_that_are_no_integers_give_the_default() {
        write("tapsmith.INI", "[SVF_Player]\nSyntax Check=yes\nExecute=0\n[Target Connection]\nPort=99\n");
        MainWindow& f = open_form();
        QVERIFY(f.options_svf_syntax_check->isChecked());
        QVERIFY(!f.options_svf_execute_check->isChecked());
        QCOMPARE(f.port_dropdown->currentIndex(), -1);  // a position the list cannot show
    }

    void batch_run_programs_and_leaves_the_settings_unchanged() {
        write("tapsmith.INI", "[Application]\nText Report=1\n");
        const std::string before = read_file(settings());
        MainWindow& f = open_form();
        const QString program = write("board.svf", "FOO;\n");
        QCOMPARE(f.batch_run(program.toStdString()), 1);
        QCOMPARE(read_file(settings()), before);
        QVERIFY(QFile::exists(path("board.txt")));

        QCOMPARE(f.batch_run(path("absent.svf").toStdString()), -1);
        QCOMPARE(messages_.last(), "File Not Found: " + path("absent.svf"));
    }

    void text_report_is_written_beside_the_program_file() {
        MainWindow& f = open_form();
        f.create_txt_report_check->setChecked(true);
        f.options_svf_execute_check->setChecked(false);
        f.svf_filename_edit->setText(write("notes.txt", "ENDDR IDLE;\n"));
        f.on_program_clicked();
        // a program file that is a .txt file is never overwritten
        QCOMPARE(read_file(path("notes.txt")), std::string("ENDDR IDLE;\n"));
        QCOMPARE(read_file(path("notes.txt.txt")),
                 std::string("SYNTAX CHECK\r\n\r\nCommands: 1\r\nLines:    2\r\nErrors:   0\r\n\r\n"));
    }

    void jam_file_offers_its_actions_and_runs_the_chosen_one() {
        MainWindow& f = open_form();
        f.file_type_radio->set_item_index(1);
        f.svf_filename_edit->setText(write("board.jam",
                                           "ACTION PROGRAM = DO_ERASE, DO_PROGRAM;\nACTION VERIFY = DO_VERIFY;\n"
                                           "ACTION ERASE = DO_ERASE;\nPROCEDURE DO_ERASE;\nENDPROC;\n"
                                           "PROCEDURE DO_PROGRAM;\nENDPROC;\nPROCEDURE DO_VERIFY;\nENDPROC;\n"));
        QStringList offered;
        QString first_selected;
        f.jam_dialogs().exec_override = [&](QWidget& dialog) {
            auto* combo = dialog.findChild<QComboBox*>("jam_action_combo");
            for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
            first_selected = combo->currentText();
            combo->setCurrentIndex(1);
            return int(QDialog::Accepted);
        };
        f.on_program_clicked();
        QCOMPARE(offered, (QStringList{"PROGRAM", "VERIFY", "ERASE"}));
        QCOMPARE(first_selected, QString("PROGRAM"));
        const QStringList r = report_lines(f);
        QCOMPARE(r.at(3), QString("------------------------------"));
        QCOMPARE(r.at(4), QString("Running ... VERIFY"));
        QVERIFY(QFile::exists(path("board.out")));

        f.jam_dialogs().exec_override = [](QWidget&) { return int(QDialog::Rejected); };
        f.on_program_clicked();
        QCOMPARE(report_lines(f).last(), QString("ABORTING!"));
        QCOMPARE(f.jam_action_form->windowTitle(), QString("JAM / STAPL ACTIONS ..."));
        QCOMPARE(f.jam_action_request_form->windowTitle(), QString("JAM / STAPL ACTION REQUEST"));
    }

    void browse_puts_the_chosen_name_in_the_edit_box() {
        MainWindow& f = open_form();
        f.browse_override = [] { return std::string("/tmp/x.svf"); };
        f.on_browse_clicked();
        QCOMPARE(f.svf_filename_edit->text(), QString("/tmp/x.svf"));
        QCOMPARE(f.open_dialog->nameFilters().first(), QString("SVF/XSVF files (*.svf *.xsvf)"));
        f.file_type_radio->set_item_index(1);
        f.browse_override = [] { return std::string(); };  // Cancel changes nothing
        f.on_browse_clicked();
        QCOMPARE(f.svf_filename_edit->text(), QString("/tmp/x.svf"));
        QCOMPARE(f.open_dialog->windowTitle(), QString("Load JAM/STAPL file ..."));
    }

    void browse_and_the_batch_run_set_the_file_format_from_the_extension() {
        MainWindow& f = open_form();
        struct Case {
            const char* chosen;  // empty: Cancel
            int before, after;   // the SVF File Format: 0 SVF, 1 XSVF
        };
        const Case cases[] = {
            {"/tmp/a.xsvf", 0, 1}, {"/tmp/A.XSVF", 0, 1},     {"/tmp/a.Xsvf", 0, 1}, {"/tmp/a.xsvf", 1, 1},
            {"/tmp/a.svf", 1, 0},  {"/tmp/a.xsvf.svf", 1, 0}, {"/tmp/B.SVF", 1, 0},  {"/tmp/a.svf", 0, 0},
            {"/tmp/a.txt", 1, 1},  {"/tmp/a.txt", 0, 0},      {"/tmp/a", 1, 1},      {"", 1, 1},
        };
        for (const Case& c : cases) {
            const std::string chosen = c.chosen;
            f.options_svf_fileformat_radio->set_item_index(c.before);
            f.browse_override = [chosen] { return chosen; };
            f.on_browse_clicked();
            QVERIFY2(f.options_svf_fileformat_radio->item_index() == c.after, c.chosen);
            QCOMPARE(static_cast<int>(f.current_options().file_format), c.after);
        }

        // picked with the format at SVF, an XSVF file is played as XSVF: XSTATE Test-Logic-Reset,
        // XCOMPLETE (read as SVF text, its first token holds a NUL)
        const QString xsvf = write("board.xsvf", std::string("\x12\x00\x00", 3));
        f.options_svf_fileformat_radio->set_item_index(0);
        f.options_svf_execute_check->setChecked(false);
        f.browse_override = [xsvf] { return xsvf.toStdString(); };
        f.on_browse_clicked();
        f.on_program_clicked();
        QCOMPARE(f.svf_statusbar->currentMessage(), QString("No errors found."));
        QVERIFY2(report_lines(f).contains("Bytes:    3"), qPrintable(report_lines(f).join("\n")));

        // started with the file, the window takes the format from its name too
        f.options_svf_fileformat_radio->set_item_index(0);
        QCOMPARE(f.batch_run(xsvf.toStdString()), 0);
        QVERIFY2(report_lines(f).contains("Bytes:    3"), qPrintable(report_lines(f).join("\n")));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
