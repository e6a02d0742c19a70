// The window's chain, offscreen over the simulated adapter: Detect and its table, the Chain
// device that aims a file at one device, preflight before the execute pass, and the [Chain]
// settings (absent while none of them is used).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "form_under_test.hpp"
#include "gui/chain_page.hpp"
#include "gui/main_window.hpp"
#include "gui/mismatch_view.hpp"

using tapsmith::gui::ChainPage;
using tapsmith::gui::MainWindow;

namespace {

QStringList report_lines(const MainWindow& form) {
    QStringList lines;
    for (QTextBlock b = form.svf_report->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

QStringList row(const QTableWidget& table, int r) {
    QStringList cells;
    for (int c = 0; c < table.columnCount(); ++c) cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
    return cells;
}

// Two devices from TDO: a 10-bit ATF1508AS, then an 8-bit part devices.conf does not know.
const char* two_devices = "device = plain ir=10 idcode=0x0150803F\ndevice = plain ir=8 idcode=0x1A5E5A01\n";

}  // namespace

class ChainTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString settings() const { return path("tapsmith.INI"); }
    QString write(const QString& name, const std::string& text) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const QString& name) const {
        std::ifstream in(path(name).toStdString(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    MainWindow& open_form() { return window_.open(settings().toStdString()); }
    void simulate(const std::string& chain) {
        qputenv("TAPSMITH_SIM",
                write("sim.conf", chain + "trace = " + path("trace.txt").toStdString() + "\n").toLocal8Bit());
        QFile::remove(path("trace.txt"));
    }
    // The calls of the trace that start with `call`: scan_out for the scans that capture
    // nothing (a file's SIR), which the reads of the chain never make.
    int calls_in_trace(const std::string& call) const {
        int n = 0;
        std::ifstream in(path("trace.txt").toStdString());
        for (std::string line; std::getline(in, line);)
            if (line.rfind(call, 0) == 0) ++n;
        return n;
    }

private slots:
    void init() {
        QFile::remove(settings());
        QDir::setCurrent(dir_.path());
    }
    void cleanup() {
        window_.close();
        qunsetenv("TAPSMITH_SIM");
    }

    void detect_fills_the_table_and_the_chain_device_list() {
        simulate(two_devices);
        MainWindow& f = open_form();
        ChainPage& page = *f.chain_page;
        QCOMPARE(f.pages->tabText(3), QString("Chain"));
        QCOMPARE(page.chain_device_dropdown->count(), 1);  // the whole chain only
        QVERIFY(!f.preflight_check->isChecked());
        QTest::mouseClick(page.detect_button, Qt::LeftButton);
        QVERIFY2(window_.messages.isEmpty(), qPrintable(window_.messages.join('\n')));
        QCOMPARE(page.chain_table->rowCount(), 2);
        QCOMPARE(row(*page.chain_table, 0),
                 (QStringList{"0", "0x0150803F", "Atmel", "0x1508", "0", "10", "ATF1508AS"}));
        QCOMPARE(row(*page.chain_table, 1).mid(0, 2), (QStringList{"1", "0x1A5E5A01"}));
        QCOMPARE(row(*page.chain_table, 1).at(ChainPage::ir_column), QString("8"));
        QCOMPARE(page.chain_edit->text(), QString("10,8"));
        QCOMPARE(page.chain_device_dropdown->count(), 3);
        QCOMPARE(page.chain_device_dropdown->itemText(1), QString("0: ATF1508AS, IR 10"));
        QCOMPARE(page.chain_device_dropdown->itemText(2), QString("1: 0x1A5E5A01, IR 8"));
        QVERIFY2(page.chain_note_label->text().startsWith("2 devices, instruction registers 18 bits"),
                 qPrintable(page.chain_note_label->text()));
        QVERIFY(f.preflight_check->isChecked());  // on by default once a chain is known
        QVERIFY(f.program_button->isEnabled());
    }

    void detect_says_a_fault_in_plain_words_and_keeps_the_chain() {
        struct Case {
            const char* sim;
            const char* words;
        };
        for (const Case& c : {Case{"tdo_stuck = 1\n", "Chain fault: TDO is always 1"},
                              Case{"tdo_stuck = 0\n", "Chain fault: TDO is always 0"},
                              Case{"broken_chain = 1\n", "the chain is broken"},
                              Case{"unstable_idcode = 0\n", "unstable at 6 Mhz.: try a slower TCK"}}) {
            // a fresh window connects afresh, and so reads the simulated chain's faults
            simulate(c.sim);
            MainWindow& f = open_form();
            f.chain_page->chain_edit->setText("5,8");
            QTest::mouseClick(f.chain_page->detect_button, Qt::LeftButton);
            const QString note = f.chain_page->chain_note_label->text();
            QVERIFY2(note.contains(c.words), qPrintable(c.sim + note));
            QCOMPARE(f.chain_page->chain_edit->text(), QString("5,8"));
        }
        // an adapter that cannot be used (a faulty simulated chain refuses the connection): its
        // own message, an empty table
        simulate("device = gizmo\n");
        MainWindow& f = open_form();
        QTest::mouseClick(f.chain_page->detect_button, Qt::LeftButton);
        QCOMPARE(f.chain_page->chain_table->rowCount(), 0);
        QVERIFY(!window_.messages.isEmpty());
        QCOMPARE(f.chain_page->chain_note_label->text(), QString("The adapter could not be used: nothing was read."));
    }

    // Closing the window (as Ctrl-C in its terminal does) while the chain is read ends the
    // reading after its current scan, as Abort does, and the window then closes: Detect shows no
    // chain, and a play checked by preflight plays nothing and says so without a box.
    void closing_the_window_stops_a_reading_of_the_chain() {
        simulate(two_devices);
        {
            MainWindow& f = open_form();
            f.show();
            // taken in at the reading's first look at the window's events
            QTimer::singleShot(0, &f, [&f] { f.close(); });
            QTest::mouseClick(f.chain_page->detect_button, Qt::LeftButton);
            QCOMPARE(f.chain_page->chain_note_label->text(), QString("Detect aborted: no chain read."));
            QCOMPARE(f.chain_page->chain_table->rowCount(), 0);
            QVERIFY(!f.isVisible());
        }
        simulate(two_devices);
        MainWindow& f = open_form();
        f.show();
        f.svf_filename_edit->setText(write("p.svf", "SIR 10 TDI (001);\n"));
        f.options_svf_syntax_check->setChecked(false);
        f.preflight_check->setChecked(true);
        QTimer::singleShot(0, &f, [&f] { f.close(); });
        f.on_program_clicked();
        QVERIFY2(report_lines(f).contains("aborted while reading the chain: nothing was played"),
                 qPrintable(report_lines(f).join('\n')));
        QVERIFY2(window_.messages.isEmpty(), qPrintable(window_.messages.join('\n')));
        QCOMPARE(calls_in_trace("scan_out"), 0);  // the file's SIR was not played
        QVERIFY(!f.isVisible());
    }

    // The file is written for the 8-bit device alone: played on the whole chain its SIR is too
    // short; aimed at chain device 1 the header puts device 0 in BYPASS.
    void a_chosen_chain_device_aims_the_file_at_it() {
        simulate(two_devices);
        MainWindow& f = open_form();
        f.options_sdr_error_radio->set_item_index(0);
        f.svf_filename_edit->setText(write("one.svf", "SIR 8 TDI (01);\nSDR 32 TDI (0) TDO (1A5E5A01);\n"));
        f.on_program_clicked();
        QCOMPARE(report_lines(f).last(), QString("Errors:   5"));
        f.chain_page->chain_edit->setText("10,8");
        f.chain_page->chain_device_dropdown->setCurrentIndex(2);
        QCOMPARE(f.chain_page->chosen_device(), 1);
        f.on_program_clicked();
        QCOMPARE(report_lines(f).last(), QString("Errors:   0"));
        QCOMPARE(f.batch_run(path("one.svf").toStdString()), 0);

        // a file that sets its own header is refused before anything is played
        const int calls = calls_in_trace("");
        f.svf_filename_edit->setText(write("own.svf", "HIR 10 TDI (3FF);\nSIR 8 TDI (01);\n"));
        f.on_program_clicked();
        QCOMPARE(window_.messages.size(), 1);
        QVERIFY2(window_.messages.first().contains("sets its own HIR 10 (line 1) while chain device 1 is chosen"),
                 qPrintable(window_.messages.first()));
        QCOMPARE(report_lines(f), QStringList{window_.messages.first()});
        QCOMPARE(calls_in_trace(""), calls);
        QCOMPARE(f.batch_run(path("own.svf").toStdString()), 1);
    }

    void preflight_stops_a_wrong_part_before_any_statement() {
        simulate("device = plain ir=10 idcode=0x0151803F\n");
        MainWindow& f = open_form();
        const QString svf = write("p.svf", "SIR 10 TDI (001);\nSDR 32 TDI (FFFFFFFF) TDO (0150803F);\n");
        f.svf_filename_edit->setText(svf);
        f.options_svf_syntax_check->setChecked(false);
        f.preflight_check->setChecked(true);
        f.options_sdr_error_radio->set_item_index(0);
        f.on_program_clicked();
        QCOMPARE(window_.messages.size(), 1);
        const QString& message = window_.messages.first();
        QVERIFY2(message.startsWith("Preflight: line 2 of the file expects IDCODE 0x0150803F (Atmel"),
                 qPrintable(message));
        QVERIFY2(message.contains("found 0x0151803F"), qPrintable(message));
        QVERIFY(!report_lines(f).contains("RUNNING"));
        QVERIFY(calls_in_trace("scan_io") > 0);   // the chain was read
        QCOMPARE(calls_in_trace("scan_out"), 0);  // the file's SIR was not played
        // off, the file plays and its own check fails
        f.preflight_check->setChecked(false);
        f.on_program_clicked();
        QVERIFY(report_lines(f).contains("RUNNING"));
        QCOMPARE(report_lines(f).last(), QString("Errors:   5"));
    }

    // Played as a whole with the chain known: device 1's IDCODE reads back three bits off what
    // the file expects, and the note and the mismatch view name it.
    void a_failed_scan_of_a_known_chain_names_its_device() {
        simulate(
            "device = plain ir=4 idcode=0x0C0FFEE1\ndevice = plain ir=8 idcode=0x1A5E5A01\n"
            "device = plain ir=6 idcode=0x0362D093\n");
        MainWindow& f = open_form();
        f.options_sdr_error_radio->set_item_index(0);
        f.options_svf_syntax_check->setChecked(false);
        f.svf_filename_edit->setText(
            write("whole.svf", "SIR 18 TDI (3F01F);\nSDR 34 TDI (0) TDO (34BCB41E) MASK (1FFFFFFFE);\n"));
        f.on_program_clicked();
        QVERIFY(!report_lines(f).contains("Note: the differing bits belong to chain device 1"));
        f.chain_page->chain_edit->setText("4,8,6");
        f.on_program_clicked();
        QVERIFY2(report_lines(f).contains("Note: the differing bits belong to chain device 1"),
                 qPrintable(report_lines(f).join('\n')));
        QVERIFY(f.open_mismatch_at(2));
        QVERIFY2(
            f.mismatch_view->bits_text->toPlainText().startsWith("Line   2  SDR: data register scan, chain device 1\n"),
            qPrintable(f.mismatch_view->bits_text->toPlainText()));
    }

    void chain_settings_have_a_section_of_their_own() {
        MainWindow& f = open_form();
        f.close();
        QVERIFY2(read("tapsmith.INI").find("[Chain]") == std::string::npos, "unused, the section is not written");

        MainWindow& g = open_form();
        g.chain_page->chain_edit->setText("5,8,10");
        g.chain_page->chain_device_dropdown->setCurrentIndex(3);
        QVERIFY(g.preflight_check->isChecked());
        g.preflight_check->setChecked(false);
        g.close();
        const std::string text = read("tapsmith.INI");
        const auto chain = text.find("[Chain]");
        QVERIFY2(chain != std::string::npos, text.c_str());
        for (const char* line : {"Description = 5,8,10", "Device = 2", "Preflight = 0"})
            QVERIFY2(text.find(line, chain) != std::string::npos, text.c_str());

        MainWindow& h = open_form();
        QCOMPARE(h.chain_page->chain_edit->text(), QString("5,8,10"));
        QCOMPARE(h.chain_page->chosen_device(), 2);
        QVERIFY(!h.preflight_check->isChecked());
        // emptied again, the section goes
        h.chain_page->chain_edit->clear();
        h.close();
        QVERIFY2(read("tapsmith.INI").find("[Chain]") == std::string::npos, read("tapsmith.INI").c_str());

        // written by hand: no Preflight key means on with a chain; a device beyond it means none
        write("tapsmith.INI", "[Chain]\nDescription=6,6\nDevice=7\n");
        MainWindow& k = open_form();
        QVERIFY(k.preflight_check->isChecked());
        QCOMPARE(k.chain_page->chosen_device(), -1);
    }
};

QTEST_MAIN(ChainTest)
#include "chain_test.moc"
