// The main window: its controls in their places (scaled for the fonts of
// this desktop), the run control, the text report, Browse, the settings and the batch run.
#include "gui/main_window.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "chain/chain_run.hpp"
#include "gui/chain_page.hpp"
#include "gui/jam_action_dialog.hpp"
#include "gui/jam_action_request_dialog.hpp"
#include "gui/jam_variables.hpp"
#include "gui/looping_window.hpp"
#include "gui/mismatch_view.hpp"
#include "gui/qt_jam_dialogs.hpp"
#include "gui/scaled_pixels.hpp"
#include "gui/verdict_panel.hpp"
#include "pass/host_poll.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "run/device_table.hpp"
#include "run/text_report.hpp"
#include "settings/settings_file.hpp"
#include "svf_player/chain_statements.hpp"

namespace tapsmith::gui {

namespace {

constexpr const char* major_version = "1";
constexpr const char* revision_text = "$Revision: 1 $";

// .xsvf and .svf name their SVF File Format; another name leaves the choice as it was.
void choose_format_of_name(RadioGroup& format, const std::string& file_name) {
    if (const run::FileFormat named = run::file_format_of_name(file_name); named != run::FileFormat::None)
        format.set_item_index(run::position_of(named));
}

// Why the chain's IR lengths as typed on the Chain page cannot be used; nothing when they can.
std::optional<std::string> chain_text_problem(const std::string& chain_text,
                                              std::optional<jtag::ChainDescription>* parsed = nullptr) {
    std::string why;
    std::optional<jtag::ChainDescription> description = jtag::parse_chain_description(chain_text, why);
    if (!description) return "The chain's IR lengths \"" + chain_text + "\": " + why;
    if (parsed != nullptr) *parsed = std::move(description);
    return std::nullopt;
}

}  // namespace

int RadioGroup::item_index() const {
    const auto buttons = group_->buttons();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return i;
    return -1;
}

void RadioGroup::set_item_index(int index) {
    const auto buttons = group_->buttons();
    group_->setExclusive(false);  // an exclusive group cannot be left with no choice
    for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == index);
    group_->setExclusive(true);
}

std::string MainWindow::version_caption(const std::string& major, const std::string& revision) {
    std::string minor;
    if (const auto colon = revision.find(':'); colon != std::string::npos) minor = revision.substr(colon + 1);
    if (!minor.empty()) minor.pop_back();
    const auto first = minor.find_first_not_of(' ');
    const auto last = minor.find_last_not_of(' ');
    minor = first == std::string::npos ? std::string() : minor.substr(first, last - first + 1);
    if (minor.size() < 2) minor = "0" + minor;
    return "Tapsmith - Version " + major + "." + minor;
}

MainWindow::MainWindow(std::string settings_path, double scale, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      settings_path_(std::move(settings_path)), host_(*this), players_(host_, control_) {
    setObjectName("main_window");
    build_controls(scale);
    // the JAM/STAPL dialogs exist, hidden, from start-up on
    jam_action_form = new JamActionDialog(scale, this);
    jam_action_request_form = new JamActionRequestDialog(scale, this);
    jam_dialogs_ = std::make_unique<QtJamDialogs>(*jam_action_form, *jam_action_request_form);
    jam_runner_ = std::make_unique<jam::JamRunner>(host_, *jam_dialogs_);
    refresh_options();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

// NOLINTNEXTLINE(readability-function-size): every control of the four pages, in page order
void MainWindow::build_controls(double scale) {
    // Every page is laid out by layouts: the window grows, and the report, the chain table and
    // the Target box grow with it; at the smallest size the layouts allow nothing is cut off.
    auto px = [scale](int v) { return scaled_pixels(v, scale); };
    auto radio_group = [&](QWidget* parent, const char* name, const char* title,
                           std::initializer_list<const char*> items, int columns) {
        auto* box = new QGroupBox(title, parent);
        box->setObjectName(name);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(px(8), px(4), px(8), px(4));
        grid->setSpacing(px(2));
        auto* group = new QButtonGroup(box);
        int i = 0;
        for (const char* item : items) {
            auto* button = new QRadioButton(item, box);
            grid->addWidget(button, i / columns, i % columns);
            group->addButton(button, i);
            ++i;
        }
        return std::make_unique<RadioGroup>(box, group);
    };
    auto check = [&](QWidget* parent, const char* name, const char* caption) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(name);
        return box;
    };
    auto label = [&](QWidget* parent, const char* caption) { return new QLabel(caption, parent); };
    auto box_layout = [&](auto* layout) {
        layout->setContentsMargins(px(8), px(4), px(8), px(6));
        layout->setSpacing(px(4));
        return layout;
    };

    auto* window_layout = new QVBoxLayout(this);
    window_layout->setContentsMargins(px(4), px(4), px(4), px(4));
    pages = new QTabWidget(this);
    pages->setObjectName("pages");
    window_layout->addWidget(pages);
    auto* program_page = new QWidget;
    auto* report_page = new QWidget;
    auto* options_page = new QWidget;
    pages->addTab(program_page, "Program");
    pages->addTab(report_page, "Report");
    pages->addTab(options_page, "Options");
    chain_page = new ChainPage(scale);
    pages->addTab(chain_page, "Chain");

    // Program: the file, the bar, PROGRAM with Abort beside it, the verdict, the status bar
    program_file_box = new QGroupBox("Program File", program_page);
    svf_filename_edit = new QLineEdit(program_file_box);
    svf_filename_edit->setObjectName("svf_filename_edit");
    browse_button = new QPushButton("Browse ...", program_file_box);
    browse_button->setObjectName("browse_button");
    browse_button->setMinimumWidth(px(75));
    file_type_radio = radio_group(program_file_box, "file_type_radio", "File Type", {"SVF", "JAM"}, 2);
    file_type_radio->set_item_index(0);
    // beside the File Type: the initialisation list of a JAM/STAPL run, used with JAM only
    jam_variables_label = label(program_file_box, "&Variables:");
    jam_variables_edit = new QLineEdit(program_file_box);
    jam_variables_edit->setObjectName("jam_variables_edit");
    jam_variables_edit->setPlaceholderText("NAME=VALUE ...");
    jam_variables_edit->setToolTip(
        "JAM/STAPL: variables set before the program runs, NAME=VALUE items separated by blanks or "
        "commas; a value is decimal or $ and hex digits");
    jam_variables_label->setBuddy(jam_variables_edit);
    auto* variables_row = new QHBoxLayout;
    variables_row->setSpacing(px(4));
    variables_row->addWidget(jam_variables_label);
    variables_row->addWidget(jam_variables_edit, 1);
    auto* file_grid = box_layout(new QGridLayout(program_file_box));
    file_grid->addWidget(svf_filename_edit, 0, 0, 1, 3);
    file_grid->addWidget(file_type_radio->box(), 1, 0);
    file_grid->addLayout(variables_row, 1, 1, Qt::AlignBottom);
    file_grid->setColumnStretch(1, 1);
    file_grid->addWidget(browse_button, 1, 2, Qt::AlignBottom);
    svf_progressbar = new QProgressBar(program_page);
    svf_progressbar->setObjectName("svf_progressbar");
    svf_progressbar->setTextVisible(false);
    program_button = new QPushButton("PROGRAM", program_page);
    program_button->setObjectName("program_button");
    program_button->setMinimumSize(px(97), px(25));
    svf_abort_button = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), "&Abort", program_page);
    svf_abort_button->setObjectName("svf_abort_button");
    svf_abort_button->setMinimumSize(px(75), px(25));
    svf_abort_button->hide();
    verdict_panel = new VerdictPanel(scale, program_page);
    svf_statusbar = new QStatusBar(program_page);
    svf_statusbar->setObjectName("svf_statusbar");
    svf_statusbar->setSizeGripEnabled(false);
    full_svf_hint = new QLabel("Full SVF (Options) plays this file", svf_statusbar);
    full_svf_hint->setObjectName("full_svf_hint");
    full_svf_hint->setToolTip("The file holds FREQUENCY, RUNTEST by time or scans longer than 2,088,960 bits");
    svf_statusbar->addPermanentWidget(full_svf_hint);
    full_svf_hint->hide();
    // PROGRAM stays in the middle whether Abort is shown or not
    auto* run_buttons = new QGridLayout;
    run_buttons->addWidget(program_button, 0, 1);
    run_buttons->addWidget(svf_abort_button, 0, 2, Qt::AlignRight);
    run_buttons->setColumnStretch(0, 1);
    run_buttons->setColumnStretch(2, 1);
    // (no spacing: the layout would put it beside PROGRAM only, not beside the empty column)
    run_buttons->setHorizontalSpacing(0);
    const int abort_room = svf_abort_button->sizeHint().expandedTo(svf_abort_button->minimumSize()).width() + px(6);
    run_buttons->setColumnMinimumWidth(0, abort_room);
    run_buttons->setColumnMinimumWidth(2, abort_room);
    auto* program_body = new QVBoxLayout;
    program_body->setContentsMargins(px(20), px(10), px(20), px(8));
    program_body->setSpacing(px(10));
    program_body->addWidget(program_file_box);
    program_body->addWidget(svf_progressbar);
    program_body->addLayout(run_buttons);
    program_body->addWidget(verdict_panel, 2);
    program_body->addStretch(1);
    auto* program_layout = new QVBoxLayout(program_page);
    program_layout->setContentsMargins(0, 0, 0, 0);
    program_layout->setSpacing(0);
    program_layout->addLayout(program_body, 1);
    program_layout->addWidget(svf_statusbar);

    // Report: the memo takes all the room beside Details
    svf_report = new QPlainTextEdit(report_page);
    svf_report->setObjectName("svf_report");
    svf_report->setReadOnly(true);
    svf_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    svf_report->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    svf_report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    svf_report->viewport()->installEventFilter(this);  // a double-click on a mismatch line
    details_button = new QPushButton("&Details ...", report_page);
    details_button->setObjectName("details_button");
    details_button->setToolTip("The bits of the failed scan at the cursor (or of the last one)");
    details_button->setEnabled(false);
    details_button->setMinimumWidth(px(75));
    mismatch_view = new MismatchView(scale, this);
    auto* report_layout = new QHBoxLayout(report_page);
    report_layout->setContentsMargins(0, 0, px(4), 0);
    report_layout->setSpacing(px(5));
    report_layout->addWidget(svf_report, 1);
    auto* report_side = new QVBoxLayout;
    report_side->setContentsMargins(0, px(4), 0, 0);
    report_side->addWidget(details_button);
    report_side->addStretch(1);
    report_layout->addLayout(report_side);

    // Options: the groups in rows as they always stood; the Target box takes the width
    auto* on_error_box = new QGroupBox("SVF Only - On Scan Error ", options_page);
    options_sdr_error_radio =
        radio_group(on_error_box, "options_sdr_error_radio", "Action ", {"Stop", "Retry x times"}, 1);
    options_sdr_error_radio->set_item_index(1);
    auto* retry_label = label(on_error_box, "Retry Count:");
    options_sdr_retry = new QLineEdit("10", on_error_box);
    options_sdr_retry->setObjectName("options_sdr_retry");
    options_sdr_retry->setMaxLength(2);
    options_sdr_retry->setToolTip("Decimal number 1 .. 99");
    options_sdr_retry->setFixedWidth(
        std::max(px(29), options_sdr_retry->fontMetrics().horizontalAdvance("999") + px(12)));
    options_svf_show_retry_check = check(on_error_box, "options_svf_show_retry_check", "Show retry counts");
    auto* on_error_grid = box_layout(new QGridLayout(on_error_box));
    on_error_grid->addWidget(options_sdr_error_radio->box(), 0, 0, 2, 1);
    on_error_grid->addWidget(retry_label, 0, 1, Qt::AlignBottom);
    on_error_grid->addWidget(options_sdr_retry, 1, 1, Qt::AlignTop | Qt::AlignHCenter);
    on_error_grid->addWidget(options_svf_show_retry_check, 2, 0, 1, 2);
    on_error_grid->setRowStretch(3, 1);
    options_svf_fileformat_radio =
        radio_group(options_page, "options_svf_fileformat_radio", "SVF File Format ", {"SVF", "XSVF"}, 1);
    auto* passes_box = new QGroupBox("Passes ", options_page);
    options_svf_syntax_check = check(passes_box, "options_svf_syntax_check", "Syntax Check");
    options_svf_execute_check = check(passes_box, "options_svf_execute_check", "Execute");
    auto* passes_layout = box_layout(new QVBoxLayout(passes_box));
    passes_layout->setSpacing(px(2));
    passes_layout->addWidget(options_svf_syntax_check);
    passes_layout->addWidget(options_svf_execute_check);
    xsvf_runtest_radio = radio_group(options_page, "xsvf_runtest_radio",
                                     "RUNTEST specifies: ", {"microseconds", "TCK pulses in Run-Test/Idle"}, 1);
    auto* target_box = new QGroupBox("Target Connection ", options_page);
    target_box->setObjectName("target_box");
    auto* device_label = label(target_box, "Device:");
    device_dropdown = new QComboBox(target_box);
    device_dropdown->setObjectName("device_dropdown");
    for (const run::DeviceRow& row : run::device_table)
        device_dropdown->addItem(QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())));
    device_dropdown->setCurrentIndex(1);
    auto* port_label = label(target_box, "Port:");
    port_dropdown = new QComboBox(target_box);
    port_dropdown->setObjectName("port_dropdown");
    for (int i = 0; i < 16; ++i) port_dropdown->addItem(QString("USB %1").arg(i));
    auto* tck_label = label(target_box, "TCK:");
    tck_dropdown = new QComboBox(target_box);
    tck_dropdown->setObjectName("tck_dropdown");
    tck_dropdown->addItems({"6 Mhz.", "3 Mhz.", "2 Mhz.", "1.5 Mhz.", "1.2 Mhz.", "1.0 Mhz.", "850 Khz.", "1 Khz."});
    auto* target_label = label(target_box, "Target:");
    target_edit = new QLineEdit(target_box);
    target_edit->setObjectName("target_edit");
    target_edit->setToolTip(
        "Network: xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6); CMSIS-DAP: dap:HOST:PORT, or empty for USB");
    {
        // room for a numeric IPv4 address with its port, the way line edits measure their text
        QStyleOptionFrame frame;
        frame.initFrom(target_edit);
        frame.lineWidth = target_edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, target_edit);
        const QFontMetrics metrics = target_edit->fontMetrics();
        const QSize text(metrics.horizontalAdvance("xvc:255.255.255.255:65535") + px(6), metrics.height());
        target_edit->setMinimumWidth(
            target_edit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, target_edit).width());
    }
    auto* target_layout = box_layout(new QHBoxLayout(target_box));
    target_layout->setSpacing(px(4));
    for (auto [caption, list] : {std::pair<QLabel*, QWidget*>{device_label, device_dropdown},
                                 {port_label, port_dropdown},
                                 {tck_label, tck_dropdown},
                                 {target_label, target_edit}}) {
        if (caption != device_label) target_layout->addSpacing(px(8));
        target_layout->addWidget(caption);
        target_layout->addWidget(list, list == target_edit ? 1 : 0);
    }
    create_txt_report_check = check(options_page, "create_txt_report_check", "Create .txt report");
    options_svf_logging_check = check(options_page, "options_svf_logging_check", "Intensive logging");
    option_tap_trst_error_radio = check(options_page, "option_tap_trst_error_radio", "option_tap_trst_error_radio");
    option_tap_trst_error_radio->hide();
    auto* svf_player_box = new QGroupBox("SVF Player ", options_page);
    full_svf_check =
        check(svf_player_box, "full_svf_check", "Full SVF (FREQUENCY, RUNTEST by time, scans of any length)");
    signal_dump_check = check(svf_player_box, "signal_dump_check", "Write signal dump (.vcd)");
    signal_dump_check->setToolTip(
        "The driver library writes every TCK cycle beside the program file: board.svf gives board.vcd");
    auto* svf_player_layout = box_layout(new QVBoxLayout(svf_player_box));
    svf_player_layout->setSpacing(px(2));
    svf_player_layout->addWidget(full_svf_check);
    svf_player_layout->addWidget(signal_dump_check);
    auto* chain_box = new QGroupBox("Chain ", options_page);
    preflight_check = check(chain_box, "preflight_check", "Preflight");
    preflight_check->setToolTip(
        "Before the execute pass, read the chain and check it against the IR lengths (Chain "
        "page) and the file's IDCODE check; on a difference nothing is played");
    auto* chain_layout = box_layout(new QVBoxLayout(chain_box));
    chain_layout->addWidget(preflight_check);
    chain_layout->addStretch(1);
    auto* options_grid = new QGridLayout(options_page);
    options_grid->setContentsMargins(px(4), px(4), px(4), px(4));
    options_grid->setSpacing(px(5));
    options_grid->addWidget(on_error_box, 0, 0, 2, 1);
    options_grid->addWidget(options_svf_fileformat_radio->box(), 0, 1);
    options_grid->addWidget(passes_box, 0, 2);
    options_grid->addWidget(chain_box, 0, 3);
    options_grid->addWidget(xsvf_runtest_radio->box(), 1, 1, 1, 2);
    options_grid->addWidget(target_box, 2, 0, 1, 5);
    options_grid->addWidget(create_txt_report_check, 3, 0);
    options_grid->addWidget(options_svf_logging_check, 3, 2, 1, 2);
    options_grid->addWidget(svf_player_box, 4, 0, 1, 3);
    options_grid->setColumnStretch(4, 1);
    options_grid->setRowStretch(5, 1);

    open_dialog = new QFileDialog(this, "File to program ...");
    open_dialog->setObjectName("open_dialog");
    open_dialog->setDefaultSuffix("svf");
    open_dialog->setFileMode(QFileDialog::ExistingFile);
    open_dialog->setNameFilters({"SVF (*.svf)", "all files (*.*)"});

    // The options the player reads are kept current as the operator changes them.
    auto refresh = [this] { refresh_options(); };
    connect(svf_filename_edit, &QLineEdit::textChanged, this, refresh);
    connect(options_sdr_retry, &QLineEdit::textChanged, this, refresh);
    connect(target_edit, &QLineEdit::textChanged, this, refresh);
    for (QButtonGroup* g : {file_type_radio->group(), options_sdr_error_radio->group(),
                            options_svf_fileformat_radio->group(), xsvf_runtest_radio->group()})
        connect(g, &QButtonGroup::buttonToggled, this, refresh);
    for (QCheckBox* c :
         {options_svf_show_retry_check, options_svf_syntax_check, options_svf_execute_check, create_txt_report_check,
          options_svf_logging_check, option_tap_trst_error_radio, full_svf_check, signal_dump_check, preflight_check})
        connect(c, &QCheckBox::toggled, this, refresh);
    for (QComboBox* c : {device_dropdown, port_dropdown, tck_dropdown})
        connect(c, &QComboBox::currentIndexChanged, this, refresh);
    connect(pages, &QTabWidget::currentChanged, this, refresh);

    connect(program_button, &QPushButton::clicked, this, [this] { on_program_clicked(); });
    connect(browse_button, &QPushButton::clicked, this, [this] { on_browse_clicked(); });
    connect(svf_abort_button, &QPushButton::clicked, this, [this] { on_abort_clicked(); });
    connect(details_button, &QPushButton::clicked, this, [this] { on_details_clicked(); });
    connect(chain_page->detect_button, &QPushButton::clicked, this, [this] { on_detect_clicked(); });
    // A chain or device given where there was none turns preflight on, as it is by default
    // with one; the operator may turn it off again.
    connect(chain_page, &ChainPage::chain_changed, this, [this] {
        const bool given = !chain_page->chain_text().empty() || chain_page->chosen_device() >= 0;
        if (given && !chain_given_) preflight_check->setChecked(true);
        chain_given_ = given;
    });

    // Opens a little larger than the layouts need, so that the report shows a page of lines;
    // the operator may make it as large as the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QSize size = sizeHint().expandedTo(QSize(px(600), px(400)));
    if (screen != nullptr) size = size.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSizeHint());
    resize(size);
    if (screen != nullptr) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::refresh_options() {
    run::RunOptions& o = options_;
    o.file_name = svf_filename_edit->text().toStdString();
    o.file_type = run::choice_at<run::FileType>(file_type_radio->item_index());
    o.text_report = create_txt_report_check->isChecked();
    o.file_format = run::choice_at<run::FileFormat>(options_svf_fileformat_radio->item_index());
    o.logging = options_svf_logging_check->isChecked();
    o.syntax_check = options_svf_syntax_check->isChecked();
    o.execute = options_svf_execute_check->isChecked();
    o.on_scan_error = run::choice_at<run::OnScanError>(options_sdr_error_radio->item_index());
    o.retry_text = options_sdr_retry->text().toStdString();
    o.show_retries = options_svf_show_retry_check->isChecked();
    o.runtest_unit = run::choice_at<run::RuntestUnit>(xsvf_runtest_radio->item_index());
    o.device = run::choice_at<run::Device>(device_dropdown->currentIndex());
    o.port = run::port_at(port_dropdown->currentIndex());
    o.tck = run::choice_at<run::TckSpeed>(tck_dropdown->currentIndex());
    o.trst_warning = option_tap_trst_error_radio->isChecked();
    o.full_svf = full_svf_check->isChecked();
    o.target = target_edit->text().toStdString();
    o.signal_dump = signal_dump_check->isChecked();
    const bool jam = o.file_type == run::FileType::Jam;
    jam_variables_label->setEnabled(jam);
    jam_variables_edit->setEnabled(jam);
    // Only the devices that are reached by a target text (a network server, a probe over TCP).
    const run::DeviceRow* device = run::device_row(o.device);
    target_edit->setEnabled(device != nullptr && device->takes_target());
}

void MainWindow::load_at_start() {
    load_settings();
    setWindowTitle(QString::fromStdString(version_caption(major_version, revision_text)));
}

void MainWindow::load_settings() {
    const settings::StoredSettings stored = settings::load_settings(settings_path_);
    const run::RunOptions& o = stored.run;
    auto list_index = [](QComboBox* list, int index) {
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    };
    pages->setCurrentIndex(stored.page >= 0 && stored.page < pages->count() ? stored.page : 0);
    file_type_radio->set_item_index(run::position_of(o.file_type));
    create_txt_report_check->setChecked(o.text_report);
    options_svf_fileformat_radio->set_item_index(run::position_of(o.file_format));
    options_svf_logging_check->setChecked(o.logging);
    options_svf_syntax_check->setChecked(o.syntax_check);
    options_svf_execute_check->setChecked(o.execute);
    svf_filename_edit->setText(QString::fromStdString(o.file_name));
    options_sdr_error_radio->set_item_index(run::position_of(o.on_scan_error));
    options_sdr_retry->setText(QString::fromStdString(o.retry_text));
    options_svf_show_retry_check->setChecked(o.show_retries);
    xsvf_runtest_radio->set_item_index(run::position_of(o.runtest_unit));
    list_index(device_dropdown, run::position_of(o.device));
    list_index(port_dropdown, o.port);
    list_index(tck_dropdown, run::position_of(o.tck));
    full_svf_check->setChecked(o.full_svf);
    target_edit->setText(QString::fromStdString(o.target));
    signal_dump_check->setChecked(o.signal_dump);
    chain_page->set_chain(stored.chain.description, stored.chain.device);
    chain_given_ = !chain_page->chain_text().empty() || chain_page->chosen_device() >= 0;
    preflight_check->setChecked(stored.chain.preflight_on());
    jam_variables_edit->setText(QString::fromStdString(stored.jam.variables));
    jam_variables_edit->setCursorPosition(0);  // a long list shows its first items
    jam_choices_ = stored.jam;
    jam_choices_.variables.clear();
    refresh_options();
}

bool MainWindow::save_settings() {
    refresh_options();
    try {
        settings::ChainSettings chain;
        chain.description = chain_page->chain_text();
        chain.device = chain_page->chosen_device();
        chain.preflight = preflight_check->isChecked();
        settings::JamSettings jam = jam_choices_;
        jam.variables = jam_variables_edit->text().toStdString();
        settings::save_settings(settings_path_, {options_, pages->currentIndex(), chain, jam});
        return true;
    } catch (const IoError& e) {
        host_.show_message(run::MessageKind::Error, e.what());
        return false;
    }
}

void MainWindow::on_program_clicked() {
    if (running_) return;  // a second run never starts inside the first
    running_ = true;
    program_button->setEnabled(false);
    refresh_options();
    full_svf_hint->hide();
    verdict_panel->clear();
    players_.adapter().clear_message_shown();
    try {
        switch (options_.file_type) {
        case run::FileType::Svf:
            do_svf_file();
            full_svf_hint->setVisible(last_player_ == &players_.svf() &&
                                      players_.svf().statistics().full_svf_would_play);
            break;
        case run::FileType::Jam: do_jam_file(); break;
        case run::FileType::None:
            verdict_panel->show_verdict({VerdictKind::NotPlayed, "NOT PLAYED", "no File Type chosen"});
            break;
        }
        if (create_txt_report_check->isChecked()) write_text_report();
    } catch (const IoError& e) {
        // the run ends here: leave the window as a finished run leaves it
        host_.set_busy_cursor(false);
        host_.set_abort_button_visible(false);
        host_.progress_set_visible(true);
        if (verdict_panel->kind() == VerdictKind::None)
            verdict_panel->show_verdict({VerdictKind::Failed, "FAILED", e.what()});
        host_.show_message(run::MessageKind::Error, e.what());
    }
    host_.flush_display();
    program_button->setEnabled(true);
    running_ = false;
    if (close_pending_) close();
}

void MainWindow::do_svf_file() {
    chain_refused_ = false;
    if (!prepare_chain()) {
        chain_refused_ = true;
        show_svf_verdict();
        return;
    }
    // The SVF File Format choice says how the file is read; with none chosen it is SVF text.
    if (options_.file_format == run::FileFormat::Xsvf) {
        last_player_ = &players_.xsvf();
        players_.xsvf().do_xsvf_file();
    } else {
        last_player_ = &players_.svf();
        players_.svf().do_svf_file();
    }
    show_svf_verdict();
}

void MainWindow::show_svf_verdict() {
    const run::PassStatistics& latest = last_player_->statistics();
    SvfRunFacts facts;
    facts.syntax_check = options_.syntax_check;
    facts.execute = options_.execute;
    facts.refused = chain_refused_;
    facts.adapter_failed = players_.adapter().message_shown();
    facts.no_device = options_.device == run::Device::None;
    facts.file_found = latest.file_found;
    facts.aborted = latest.aborted;
    facts.commands = latest.command_count;
    facts.errors = latest.error_count;
    facts.failed_scans = failed_scans_;
    verdict_panel->show_verdict(svf_verdict(facts));
}

void MainWindow::do_jam_file() {
    std::string not_played;
    const std::optional<jam::JamRequestOptions> request = jam_request(not_played);
    if (!request) {
        verdict_panel->show_verdict({VerdictKind::NotPlayed, "NOT PLAYED", not_played});
        return;
    }
    // The status bar keeps no word of an earlier SVF run ("Done"): the verdict tells this one.
    host_.set_status("");
    host_.repaint();
    // Abort and the progress bar as for an SVF run: the player polls the flag and moves the bar
    control_.abort_requested = false;
    host_.progress_set_visible(true);
    host_.progress_set_max(100);
    host_.progress_set_position(0);
    host_.set_abort_button_visible(true);
    // the file named now: the operator may edit the name while the player runs
    const std::string file_name = options_.file_name;
    jam_dialogs_->take_chosen();
    const jam::JamRunResult result = jam_runner_->do_jam_file(std::nullopt, *request);
    host_.set_abort_button_visible(false);
    if (const auto chosen = jam_dialogs_->take_chosen()) keep_procedure_choice(file_name, *chosen);
    verdict_panel->show_verdict(jam_verdict(result));
}

std::optional<jam::JamRequestOptions> MainWindow::jam_request(std::string& not_played) {
    jam::JamRequestOptions request;
    std::string problem;
    request.defines = parse_variables(jam_variables_edit->text().toStdString(), problem);
    if (!problem.empty()) {
        host_.show_message(run::MessageKind::Error, problem);
        not_played = "the Variables are not valid: the player did not run";
        return std::nullopt;
    }
    request.chain = chain_page->chain_text();
    if (!request.chain.empty()) {
        if (const auto chain_problem = chain_text_problem(request.chain)) {
            host_.show_message(run::MessageKind::Error, *chain_problem);
            not_played = "the chain's IR lengths are not valid: the player did not run";
            return std::nullopt;
        }
    }
    if (const int k = chain_page->chosen_device(); k >= 0) request.tap = k;
    request.preflight = preflight_check->isChecked();
    if (!jam_choices_.procedures_file.empty() && jam_choices_.procedures_file == options_.file_name) {
        request.enable = jam_choices_.enable;
        request.disable = jam_choices_.disable;
    }
    request.switches_kept = true;  // for the file, not for the action the operator will choose
    request.abort_requested = &control_.abort_requested;
    return request;
}

void MainWindow::keep_procedure_choice(const std::string& file_name,
                                       const std::vector<jam::ProcedureSwitch>& switches) {
    settings::JamSettings& kept = jam_choices_;
    if (kept.procedures_file != file_name) {
        // another file's run with nothing switched leaves the choice kept for the last one
        const auto switched = [](const jam::ProcedureSwitch& p) { return p.on != p.recommended; };
        if (std::none_of(switches.begin(), switches.end(), switched)) return;
        kept.enable.clear();
        kept.disable.clear();
    }
    kept.procedures_file = file_name;
    for (const jam::ProcedureSwitch& procedure : switches) {
        std::erase(kept.enable, procedure.name);
        std::erase(kept.disable, procedure.name);
        if (!procedure.recommended && procedure.on) kept.enable.push_back(procedure.name);
        if (procedure.recommended && !procedure.on) kept.disable.push_back(procedure.name);
    }
    if (kept.enable.empty() && kept.disable.empty()) kept.procedures_file.clear();
}

bool MainWindow::prepare_chain() {
    chain_padding_.reset();
    players_.svf().set_chain_padding(nullptr);
    players_.xsvf().set_chain_padding(nullptr);
    players_.svf().set_chain_bits(nullptr);
    players_.xsvf().set_chain_bits(nullptr);
    chain_bits_.reset();
    const bool svf = options_.file_format != run::FileFormat::Xsvf;
    jtag::ChainRequest request;
    if (const int k = chain_page->chosen_device(); k >= 0) request.target = static_cast<std::size_t>(k);
    request.preflight = preflight_check->isChecked() && options_.execute;
    const std::string chain_text = chain_page->chain_text();
    if (!request.target && !request.preflight && chain_text.empty()) return true;

    const auto refuse = [this](const std::string& text) {
        host_.clear_report();
        host_.report_line(text);
        host_.set_status("Nothing was played, check REPORT page");
        host_.show_message(run::MessageKind::Error, text);
        return false;
    };
    if (!platform::file_exists(options_.file_name)) return true;  // the pass says "File Not Found"
    if (!chain_text.empty()) {
        if (const auto problem = chain_text_problem(chain_text, &request.description)) return refuse(*problem);
    }
    if (svf && request.target) request.cannot_aim = svf::why_not_aimed(options_.file_name, *request.target);
    if (svf && request.preflight) request.idcode_check = svf::find_idcode_check(options_.file_name);

    std::vector<std::string> problems;
    const jtag::DeviceList devices = jtag::load_device_list(platform::executable_folder(), problems);
    run::HostPoll poll(host_, control_);
    jtag::ChainSession session(players_.adapter(), players_.clock(), devices, tck_dropdown->currentText().toStdString(),
                               &poll);
    host_.set_busy_cursor(true);
    control_.abort_requested = false;
    reading_chain_ = true;
    jtag::ChainOutcome outcome = jtag::prepare_chain(session, request);
    reading_chain_ = false;
    host_.set_busy_cursor(false);
    switch (outcome.stop) {
    case jtag::ChainStop::go: break;
    case jtag::ChainStop::adapter: return false;  // the adapter's message was shown
    case jtag::ChainStop::aborted:
        // no box: the window is closing
        host_.clear_report();
        host_.report_line(outcome.text);
        host_.set_status("Nothing was played, check REPORT page");
        return false;
    case jtag::ChainStop::usage:
    case jtag::ChainStop::chain: return refuse(outcome.text);
    }
    chain_padding_ = outcome.padding;
    if (chain_padding_) {
        players_.svf().set_chain_padding(&*chain_padding_);
        players_.xsvf().set_chain_padding(&*chain_padding_);
    } else if (outcome.known_chain) {
        // played as a whole: a failed scan names the devices whose bits differ
        chain_bits_.emplace(*outcome.known_chain);
        players_.svf().set_chain_bits(&*chain_bits_);
        players_.xsvf().set_chain_bits(&*chain_bits_);
    }
    return true;
}

void MainWindow::on_detect_clicked() {
    if (running_) return;  // never inside a run
    running_ = true;
    program_button->setEnabled(false);
    chain_page->detect_button->setEnabled(false);
    refresh_options();
    std::vector<std::string> problems;
    const jtag::DeviceList devices = jtag::load_device_list(platform::executable_folder(), problems);
    for (const std::string& p : problems) host_.show_message(run::MessageKind::Warning, "devices.conf: " + p);
    run::HostPoll poll(host_, control_);
    jtag::ChainSession session(players_.adapter(), players_.clock(), devices, tck_dropdown->currentText().toStdString(),
                               &poll);
    host_.set_busy_cursor(true);
    control_.abort_requested = false;
    reading_chain_ = true;
    const jtag::ChainReading* reading = session.reading();
    reading_chain_ = false;
    host_.set_busy_cursor(false);
    chain_page->show_reading(reading);
    chain_page->detect_button->setEnabled(true);
    program_button->setEnabled(true);
    running_ = false;
    if (close_pending_) close();
}

void MainWindow::write_text_report() {
    std::vector<std::string> lines;
    if (report_lines_ > 0) {
        for (QTextBlock b = svf_report->document()->begin(); b.isValid(); b = b.next())
            lines.push_back(b.text().toStdString());
    }
    run::write_text_report(run::text_report_path(options_.file_name), lines);
}

void MainWindow::on_browse_clicked() {
    switch (file_type_radio->item_index()) {
    case 0:
        open_dialog->setNameFilters({"SVF/XSVF files (*.svf *.xsvf)", "All files (*)"});
        open_dialog->setWindowTitle("Load SVF/XSVF file ...");
        break;
    case 1:
        open_dialog->setNameFilters({"JAM/STAPL files (*.jam *.stapl)", "All files (*)"});
        open_dialog->setWindowTitle("Load JAM/STAPL file ...");
        break;
    default: break;
    }
    std::string chosen;
    if (browse_override) {
        chosen = browse_override();
    } else if (open_dialog->exec() == QDialog::Accepted && !open_dialog->selectedFiles().isEmpty()) {
        chosen = open_dialog->selectedFiles().first().toStdString();
    }
    if (chosen.empty()) return;
    svf_filename_edit->setText(QString::fromStdString(chosen));
    choose_format_of_name(*options_svf_fileformat_radio, chosen);
}

void MainWindow::on_abort_clicked() { control_.request_abort(); }

void MainWindow::clear_report_count() {
    report_lines_ = 0;
    failed_scans_ = 0;
    mismatch_lines_.clear();
    details_button->setEnabled(false);
    mismatch_view->hide();  // it showed a scan of the report that is gone
}

void MainWindow::note_mismatch(const jtag::ScanMismatch& mismatch) {
    ++failed_scans_;
    const int last = static_cast<int>(report_lines_) - 1;
    mismatch_lines_.push_back({last + 1 - static_cast<int>(mismatch.report_lines), last, mismatch.number});
    if (mismatch_lines_.size() > jtag::MismatchLog::max_records) mismatch_lines_.pop_front();
    details_button->setEnabled(true);
}

bool MainWindow::open_mismatch_at(int line) {
    for (const MismatchLines& m : mismatch_lines_) {
        if (line < m.first || line > m.last) continue;
        if (const jtag::ScanMismatch* record = last_player_->mismatches().find(m.number)) {
            mismatch_view->show_mismatch(*record);
        } else {
            host_.show_message(run::MessageKind::Info, "The bits of this scan are no longer kept: only the last " +
                                                           std::to_string(jtag::MismatchLog::max_records) +
                                                           " failed scans are");
        }
        return true;
    }
    return false;
}

void MainWindow::on_details_clicked() {
    if (mismatch_lines_.empty()) return;
    if (!open_mismatch_at(svf_report->textCursor().blockNumber())) open_mismatch_at(mismatch_lines_.back().last);
}

int MainWindow::batch_run(const std::string& file_name) {
    if (!platform::file_exists(file_name)) {
        host_.show_message(run::MessageKind::Error, "File Not Found: " + file_name);
        return -1;
    }
    svf_filename_edit->setText(QString::fromStdString(file_name));
    // no format is chosen on the command line: the name tells it, as in tapsmith-cli
    choose_format_of_name(*options_svf_fileformat_radio, file_name);
    on_program_clicked();
    // 0 only for a run that passed (or a syntax check alone without errors): an Abort, a
    // missing adapter or file is no pass
    const VerdictKind verdict = verdict_panel->kind();
    return verdict == VerdictKind::Passed || verdict == VerdictKind::Checked ? 0 : 1;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // the settings are saved now; the window closes when the run is over, or at once after
        // the scan a reading of the chain is in
        if (reading_chain_) control_.request_abort();
        if (!close_pending_) save_settings();
        close_pending_ = true;
        event->ignore();
        return;
    }
    if (!close_pending_) save_settings();
    if (looping_form_ != nullptr) looping_form_->hide();
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == svf_report->viewport()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (open_mismatch_at(svf_report->cursorForPosition(at).blockNumber())) return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) control_.escape_main();
    }
    return QWidget::eventFilter(watched, event);  // the key is passed on
}

}  // namespace tapsmith::gui
