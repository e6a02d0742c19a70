// The window's connection follows the Options page, offscreen: another Target between two
// PROGRAMs (or a Detect) reaches the server it names, the same Target keeps the connection,
// and a target nobody serves after a good run on the simulated adapter is told.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <fstream>
#include <memory>

#include "form_under_test.hpp"
#include "gui/chain_page.hpp"
#include "gui/main_window.hpp"
#include "support/sim_server_process.hpp"

using tapsmith::gui::MainWindow;
using tapsmith::testing::SimServerProcess;

namespace {

QStringList report_lines(const MainWindow& form) {
    QStringList lines;
    for (QTextBlock b = form.svf_report->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

QStringList file_lines(const QString& path) {
    QStringList lines;
    std::ifstream in(path.toStdString());
    for (std::string line; std::getline(in, line);) lines << QString::fromStdString(line);
    return lines;
}

}  // namespace

class ConnectionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;

    QString path(const QString& name) const { return dir_.filePath(name); }
    // The window with the demo to play, only the execute pass, and Device `device`.
    MainWindow& open_form(const QString& device) {
        MainWindow& f = window_.open(path("tapsmith.INI").toStdString());
        f.svf_filename_edit->setText(QString(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf");
        f.file_type_radio->set_item_index(0);
        f.options_svf_syntax_check->setChecked(false);
        f.options_svf_execute_check->setChecked(true);
        choose_device(f, device);
        return f;
    }
    static void choose_device(MainWindow& f, const QString& device) {
        const int index = f.device_dropdown->findText(device);
        QVERIFY(index >= 0);
        f.device_dropdown->setCurrentIndex(index);
    }
    // A server of one client: a second connection to it is refused.
    std::unique_ptr<SimServerProcess> one_client_server(const QString& record) {
        auto server = std::make_unique<SimServerProcess>("rbb", path(record).toStdString(),
                                                         std::vector<std::string>{"--clients", "1"});
        if (server->target().empty()) qWarning("tapsmith-sim-server did not start");
        return server;
    }
    // PROGRAM as the operator presses it; true when the run counted no error and showed nothing.
    bool program(MainWindow& f) {
        QTest::mouseClick(f.program_button, Qt::LeftButton);
        return window_.messages.isEmpty() && report_lines(f).contains("Errors:   0");
    }

private slots:
    void init() {
        QFile::remove(path("tapsmith.INI"));
        QDir::setCurrent(dir_.path());
    }
    void cleanup() {
        window_.close();
        qunsetenv("TAPSMITH_SIM");
    }

    void another_target_receives_the_next_run_and_detect() {
        auto first = one_client_server("first.txt");
        auto second = one_client_server("second.txt");
        QVERIFY(!first->target().empty() && !second->target().empty());
        MainWindow& f = open_form("Network");
        f.target_edit->setText(QString::fromStdString(first->target()));
        QVERIFY2(program(f), qPrintable(window_.messages.join('\n') + report_lines(f).join('\n')));

        f.target_edit->setText(QString::fromStdString(second->target()));
        QTest::mouseClick(f.chain_page->detect_button, Qt::LeftButton);
        QVERIFY2(window_.messages.isEmpty(), qPrintable(window_.messages.join('\n')));
        QVERIFY(f.chain_page->chain_table->rowCount() > 0);
        // Detect left the connection to the second server, which PROGRAM keeps.
        QVERIFY2(program(f), qPrintable(window_.messages.join('\n') + report_lines(f).join('\n')));

        window_.close();  // the window's connection goes with it
        QCOMPARE(first->wait(), 0);
        QCOMPARE(second->wait(), 0);
        // The first server saw the demo once; the second the reading of the chain, then the demo.
        const QStringList on_first = file_lines(path("first.txt"));
        const QStringList on_second = file_lines(path("second.txt"));
        QVERIFY(!on_first.isEmpty());
        QVERIFY(on_second.size() > on_first.size());
        QCOMPARE(on_second.mid(on_second.size() - on_first.size()), on_first);
    }

    void the_same_target_keeps_one_connection() {
        auto server = one_client_server("updates.txt");
        MainWindow& f = open_form("Network");
        f.target_edit->setText(QString::fromStdString(server->target()));
        QVERIFY2(program(f), qPrintable(window_.messages.join('\n')));
        QVERIFY2(program(f), qPrintable(window_.messages.join('\n')));
        window_.close();
        QCOMPARE(server->wait(), 0);
        const QStringList updates = file_lines(path("updates.txt"));
        QVERIFY(!updates.isEmpty() && updates.size() % 2 == 0);
        QCOMPARE(updates.mid(0, updates.size() / 2), updates.mid(updates.size() / 2));
    }

    void a_dead_target_after_a_run_on_corvex_is_told() {
        // The simulated adapter's default chain, its calls traced.
        const QString trace = path("trace.txt");
        QFile::remove(trace);
        std::ofstream(path("sim.conf").toStdString()) << "trace = " << trace.toStdString() << "\n";
        qputenv("TAPSMITH_SIM", path("sim.conf").toLocal8Bit());
        MainWindow& f = open_form("Corvex");
        QVERIFY2(program(f), qPrintable(window_.messages.join('\n')));
        const qsizetype traced = file_lines(trace).size();
        QVERIFY(traced > 0);

        choose_device(f, "Network");
        f.target_edit->setText("rbb:127.0.0.1:1");
        QVERIFY(!program(f));
        QCOMPARE(window_.messages, (QStringList{"network: rbb:127.0.0.1:1: cannot connect: Connection refused",
                                                "Connection to TARGET has been lost"}));
        // The simulated adapter was let go and got nothing of the second run.
        QCOMPARE(file_lines(trace).mid(traced), QStringList{"jtag_unload"});
    }
};

QTEST_MAIN(ConnectionTest)
#include "connection_test.moc"
