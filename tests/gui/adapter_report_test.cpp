// The main window, offscreen, with an adapter that cannot be used or is lost: the Report page
// and the text report end with the adapter's messages after the statistics, the message boxes
// are as they were; a good run has no such line.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <fstream>
#include <string>

#include "form_under_test.hpp"
#include "gui/main_window.hpp"

using tapsmith::gui::MainWindow;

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

constexpr int corvex = 0;
constexpr int network = 3;
const QString gone = "Connection to TARGET has been lost";

}  // namespace

class AdapterReportTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    tapsmith::testing::FormUnderTest window_;

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString write(const QString& name, const std::string& text) {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
        return path(name);
    }

private slots:
    void init() { QDir::setCurrent(dir_.path()); }
    void cleanup() {
        window_.close();
        qunsetenv("TAPSMITH_SIM");
    }

    void the_report_ends_with_the_adapters_messages_data() {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sim_config");
        QTest::addColumn<QStringList>("messages");  // the message boxes, each also a report line
        QTest::newRow("good") << corvex << QString() << QString() << QStringList{};
        QTest::newRow("dead network target")
            << network << QString("rbb:127.0.0.1:1") << QString()
            << QStringList{"network: rbb:127.0.0.1:1: cannot connect: Connection refused", gone};
        QTest::newRow("link lost") << corvex << QString() << QString("fail_link_after = 6\n")
                                   << QStringList{
                                          "sim-adapter: the link was dropped after 6 calls (fail_link_after = 6)",
                                          gone};
    }

    void the_report_ends_with_the_adapters_messages() {
        QFETCH(int, device);
        QFETCH(QString, target);
        QFETCH(QString, sim_config);
        QFETCH(QStringList, messages);
        qputenv("TAPSMITH_SIM", write("sim.conf", sim_config.toStdString()).toLocal8Bit());
        MainWindow& f = window_.open(path("tapsmith.INI").toStdString());
        f.device_dropdown->setCurrentIndex(device);
        f.target_edit->setText(target);
        f.create_txt_report_check->setChecked(true);
        f.svf_filename_edit->setText(
            write("board.svf", "SIR 8 TDI(FF);\nSIR 8 TDI(FF);\nSIR 8 TDI(FF);\nSIR 8 TDI(FF);\n"));
        f.on_program_clicked();

        QCOMPARE(window_.messages, messages);
        const QStringList report = report_lines(f);
        QStringList adapter_lines;
        for (const QString& m : messages) adapter_lines << "Adapter: " + m;
        QVERIFY(report.size() > adapter_lines.size());
        QCOMPARE(report.mid(report.size() - adapter_lines.size()), adapter_lines);
        QCOMPARE(report[report.size() - adapter_lines.size() - 1], QString("Errors:   0"));
        QCOMPARE(report.filter("Adapter: ").size(), adapter_lines.size());
        // the text report holds the same lines
        QCOMPARE(QString::fromStdString(read_file(path("board.txt"))), report.join("\r\n") + "\r\n");
    }
};

QTEST_MAIN(AdapterReportTest)
#include "adapter_report_test.moc"
