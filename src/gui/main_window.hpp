// MainWindow: the main window with its Program, Report and Options pages and the run control.
#pragma once

#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "chain/chain_bits.hpp"
#include "chain/chain_target.hpp"
#include "gui/qt_host.hpp"
#include "jam/jam_runner.hpp"
#include "jtag_io/adapter.hpp"
#include "players/player_set.hpp"
#include "settings/settings_file.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;

namespace tapsmith::gui {

class ChainPage;
class LoopingWindow;
class VerdictPanel;
class MismatchView;
class JamActionDialog;
class JamActionRequestDialog;
class QtJamDialogs;

// A radio group: a titled box of radio buttons of which none or one is chosen.
class RadioGroup {
public:
    RadioGroup(QGroupBox* box, QButtonGroup* group) : box_(box), group_(group) {}
    int item_index() const;          // -1 when none is chosen
    void set_item_index(int index);  // -1 (or out of range) chooses none
    QGroupBox* box() const { return box_; }
    QButtonGroup* group() const { return group_; }

private:
    QGroupBox* box_;
    QButtonGroup* group_;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `settings_path`: the INI file; `arguments`: the command line after the program name.
    MainWindow(std::string settings_path, double scale, QWidget* parent = nullptr);
    ~MainWindow() override;

    // load_at_start: loads the settings and sets the version caption (the batch run is started
    // by batch_run once every window exists).
    void load_at_start();
    // The batch run: returns the exit code when the program should end, or -1 when the
    // window stays open ("File Not Found: ").
    int batch_run(const std::string& file_name);

    void on_program_clicked();
    void do_svf_file();
    void do_jam_file();
    // What a JAM/STAPL run hands the player beyond the file and the action: the Variables, the
    // chain options of the Options and Chain pages, the procedures last switched for this file
    // and the Abort flag. Nothing, with the operator told why and `not_played` saying it
    // briefly, when the Variables or the chain's IR lengths are not valid.
    std::optional<jam::JamRequestOptions> jam_request(std::string& not_played);
    // The procedures switched for the file last run with switches, kept for its next run and in
    // the settings file.
    const settings::JamSettings& jam_choices() const { return jam_choices_; }
    // After a run of `file_name`: the switches the operator left in the action dialog replace
    // what was kept for them (for another file with one switched away from its default, all that
    // was kept); a switch left as it runs by default is not kept.
    void keep_procedure_choice(const std::string& file_name, const std::vector<jam::ProcedureSwitch>& switches);
    void on_browse_clicked();
    void on_abort_clicked();
    // Detect: reads the chain with the chosen Device, Port, TCK and Target into the Chain page.
    void on_detect_clicked();

    // Settings: the controls to and from the options.
    void load_settings();
    bool save_settings();  // false after "Unable to write to %s"

    QtHost& host() { return host_; }
    QtJamDialogs& jam_dialogs() { return *jam_dialogs_; }
    JamActionDialog* jam_action_form = nullptr;
    JamActionRequestDialog* jam_action_request_form = nullptr;
    svf::Player& player() { return players_.svf(); }
    xsvf::Player& xsvf_player() { return players_.xsvf(); }
    // The player of the latest SVF-type run (SVF or XSVF, as the File Format chose).
    const run::PassRunner& last_player() const { return *last_player_; }
    // Abort and the two ESC keys reach the running pass here.
    run::RunControl& control() { return control_; }
    const run::RunOptions& current_options() const { return options_; }
    bool running() const { return running_; }
    void set_looping_form(LoopingWindow* form) { looping_form_ = form; }
    LoopingWindow* looping_form() const { return looping_form_; }
    // The number of lines in the report memo (an empty memo and one empty line look alike).
    void note_report_line() { ++report_lines_; }
    // The memo was cleared: no lines, no failed scans in it.
    void clear_report_count();
    // A scan failed for good: its report lines, the last ones written, lead to its record.
    void note_mismatch(const jtag::ScanMismatch& mismatch);
    // Opens the mismatch view for the failed scan whose report lines hold `line` (a block of
    // the report); false when no such scan is known. A scan whose record the player no longer
    // keeps gets a message instead.
    bool open_mismatch_at(int line);
    // Details: the failed scan at the report's cursor, else the last one.
    void on_details_clicked();
    static std::string version_caption(const std::string& major_version, const std::string& revision_text);

    // Controls, named by their role.
    QTabWidget* pages = nullptr;
    QGroupBox* program_file_box = nullptr;
    QLineEdit* svf_filename_edit = nullptr;
    QPushButton* browse_button = nullptr;
    std::unique_ptr<RadioGroup> file_type_radio;
    QLabel* jam_variables_label = nullptr;
    QLineEdit* jam_variables_edit = nullptr;  // the initialisation list of a JAM/STAPL run
    QProgressBar* svf_progressbar = nullptr;
    QPushButton* program_button = nullptr;
    QPushButton* svf_abort_button = nullptr;
    QStatusBar* svf_statusbar = nullptr;
    QPlainTextEdit* svf_report = nullptr;
    QPushButton* details_button = nullptr;  // the mismatch view of a failed scan
    MismatchView* mismatch_view = nullptr;
    std::unique_ptr<RadioGroup> options_sdr_error_radio;
    QLineEdit* options_sdr_retry = nullptr;
    QCheckBox* options_svf_show_retry_check = nullptr;
    std::unique_ptr<RadioGroup> options_svf_fileformat_radio;
    QCheckBox* options_svf_syntax_check = nullptr;
    QCheckBox* options_svf_execute_check = nullptr;
    std::unique_ptr<RadioGroup> xsvf_runtest_radio;
    QComboBox* device_dropdown = nullptr;
    QComboBox* port_dropdown = nullptr;
    QComboBox* tck_dropdown = nullptr;
    QLineEdit* target_edit = nullptr;  // the target text; enabled for Network and CMSIS-DAP
    QCheckBox* create_txt_report_check = nullptr;
    QCheckBox* options_svf_logging_check = nullptr;
    QCheckBox* option_tap_trst_error_radio = nullptr;
    QCheckBox* full_svf_check = nullptr;
    QCheckBox* signal_dump_check = nullptr;  // the driver library writes a .vcd beside the program file
    QCheckBox* preflight_check = nullptr;    // read and check the chain before the execute pass
    ChainPage* chain_page = nullptr;         // Detect, the chain's table, IR lengths, Chain device
    // Shown beside the status text after a run that met statements only Full SVF plays.
    QLabel* full_svf_hint = nullptr;
    // The verdict of the latest run, large and coloured, under PROGRAM: empty during a run.
    VerdictPanel* verdict_panel = nullptr;
    QFileDialog* open_dialog = nullptr;

    // Test seam: when set, Browse takes the file name from here instead of the dialog
    // (an empty result is Cancel).
    std::function<std::string()> browse_override;

protected:
    void closeEvent(QCloseEvent* event) override;                // saves the settings
    bool eventFilter(QObject* watched, QEvent* event) override;  // ESC anywhere in the window

private:
    void build_controls(double scale);
    void refresh_options();  // the options as the controls now show them
    void write_text_report();
    // Before an SVF-type file is played: the chosen chain device's padding and the preflight.
    // False, the operator told why, when nothing is to be played.
    bool prepare_chain();
    // The verdict panel after an SVF or XSVF run, from what the run left behind.
    void show_svf_verdict();

    std::string settings_path_;
    run::RunOptions options_;
    QtHost host_;
    run::RunControl control_;
    players::PlayerSet players_;
    run::PassRunner* last_player_ = &players_.svf();
    std::unique_ptr<QtJamDialogs> jam_dialogs_;
    std::unique_ptr<jam::JamRunner> jam_runner_;
    settings::JamSettings jam_choices_;  // the procedures part; the Variables are the field's
    LoopingWindow* looping_form_ = nullptr;
    bool running_ = false;
    bool close_pending_ = false;
    // A reading of the chain is under way (Detect, or the one before a play): closing the
    // window (also on Ctrl-C in its terminal) ends it as Abort does.
    bool reading_chain_ = false;
    std::size_t report_lines_ = 0;
    std::uint64_t failed_scans_ = 0;  // scans of the report that failed for good
    // The report lines of each failed scan and its record's number, as many as the player keeps.
    struct MismatchLines {
        int first = 0;
        int last = 0;
        std::uint64_t number = 0;
    };
    std::deque<MismatchLines> mismatch_lines_;
    // The padding around the chosen chain device during a run; the players point at it.
    std::optional<jtag::ChainPadding> chain_padding_;
    std::optional<jtag::ChainBits> chain_bits_;  // the chain known during a run played as a whole
    bool chain_refused_ = false;                 // the latest run stopped before anything was played
    bool chain_given_ = false;                   // a chain or chain device was given when the page last changed
};

}  // namespace tapsmith::gui
