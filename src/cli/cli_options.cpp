// Parsing the command line of tapsmith-cli.
#include "cli/cli_options.hpp"

#include <strings.h>

#include <charconv>
#include <regex>

#include "jtag/chain_detect.hpp"
#include "jtag/chain_target.hpp"

namespace tapsmith::cli {

const std::vector<std::string> tck_items = {"6 Mhz.",   "3 Mhz.",   "2 Mhz.",   "1.5 Mhz.",
                                            "1.2 Mhz.", "1.0 Mhz.", "850 Khz.", "1 Khz."};

namespace {

std::optional<int> parse_int(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool equals_ignoring_case(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// "850 Khz.", "850 khz", "850Khz." all name the same entry.
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '.') out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return out;
}

}  // namespace

bool is_usb_path(const std::string& path) {
    const auto dash = path.find('-');
    if (dash == std::string::npos || !parse_int(path.substr(0, dash))) return false;
    std::size_t ports = 0;
    std::size_t start = dash + 1;
    for (;;) {
        const auto dot = path.find('.', start);
        const std::string port = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const auto number = parse_int(port);
        if (!number || *number < 1 || *number > 255 || ++ports > 7) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

std::optional<std::string> serial_refusal(const std::string& serial, const std::string& pattern) {
    if (pattern.empty()) return std::nullopt;
    try {
        if (std::regex_match(serial, std::regex(pattern, std::regex::ECMAScript))) return std::nullopt;
    } catch (const std::regex_error&) {
        return "invalid --serial-pattern \"" + pattern + "\"";
    }
    return "the board serial \"" + serial + "\" does not match --serial-pattern " + pattern +
           ": nothing was played";
}

std::string find_settings_flag(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--settings" && i + 1 < args.size()) return args[i + 1];
        if (args[i].rfind("--settings=", 0) == 0) return args[i].substr(11);
    }
    return {};
}

// NOLINTNEXTLINE(readability-function-size): one branch a flag until the flags come from one table
std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args,
                                             const run::RunOptions& defaults, std::string& error) {
    CliOptions o;
    o.run = defaults;
    o.given = args;
    bool have_file = false;
    bool format_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inline_value;
        if (flag.rfind("--", 0) == 0) {
            if (const auto eq = flag.find('='); eq != std::string::npos) {
                inline_value = flag.substr(eq + 1);
                flag.resize(eq);
            }
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (i + 1 < args.size()) return args[++i];
            error = "option " + flag + " needs a value";
            return std::nullopt;
        };
        auto bad = [&](const std::string& v) {
            error = "invalid value for " + flag + ": \"" + v + "\"";
            return std::nullopt;
        };

        if (flag == "-h" || flag == "--help") {
            o.help = true;
        } else if (flag == "--version") {
            o.version = true;
        } else if (flag == "--type") {
            auto v = value();
            if (!v) return std::nullopt;
            if (equals_ignoring_case(*v, "svf")) o.run.file_type = run::FileType::Svf;
            else if (equals_ignoring_case(*v, "jam")) o.run.file_type = run::FileType::Jam;
            else return bad(*v);
        } else if (flag == "--format") {
            auto v = value();
            if (!v) return std::nullopt;
            if (equals_ignoring_case(*v, "svf")) o.run.file_format = run::FileFormat::Svf;
            else if (equals_ignoring_case(*v, "xsvf")) o.run.file_format = run::FileFormat::Xsvf;
            else return bad(*v);
            format_given = true;
        } else if (flag == "--syntax-check") {
            o.run.syntax_check = true;
        } else if (flag == "--no-syntax-check") {
            o.run.syntax_check = false;
        } else if (flag == "--execute") {
            o.run.execute = true;
        } else if (flag == "--no-execute") {
            o.run.execute = false;
        } else if (flag == "--on-error") {
            auto v = value();
            if (!v) return std::nullopt;
            if (equals_ignoring_case(*v, "stop")) o.run.on_scan_error = run::OnScanError::Stop;
            else if (equals_ignoring_case(*v, "retry")) o.run.on_scan_error = run::OnScanError::Retry;
            else return bad(*v);
        } else if (flag == "--retries") {
            auto v = value();
            if (!v) return std::nullopt;
            o.run.retry_text = *v;  // judged by every SDR, as the retry box is
        } else if (flag == "--show-retries") {
            o.run.show_retries = true;
        } else if (flag == "--runtest") {
            auto v = value();
            if (!v) return std::nullopt;
            if (equals_ignoring_case(*v, "us")) o.run.runtest_unit = run::RuntestUnit::Microseconds;
            else if (equals_ignoring_case(*v, "tck")) o.run.runtest_unit = run::RuntestUnit::TckPulses;
            else return bad(*v);
        } else if (flag == "--device") {
            auto v = value();
            if (!v) return std::nullopt;
            static constexpr const char* devices[] = {"corvex", "corvex2", "ftdi", "network", "usb-blaster", "cmsis-dap"};
            std::optional<int> position;
            for (int k = 0; k < run::choice_count<run::Device>; ++k)
                if (equals_ignoring_case(*v, devices[k]) || *v == std::to_string(k)) position = k;
            if (!position) return bad(*v);
            o.run.device = run::choice_at<run::Device>(*position);
        } else if (flag == "--target") {
            auto v = value();
            if (!v) return std::nullopt;
            o.run.target = *v;  // judged by the driver library, which explains a bad one
        } else if (flag == "--port") {
            auto v = value();
            if (!v) return std::nullopt;
            std::string digits = *v;
            if (digits.size() > 4 && ::strncasecmp(digits.c_str(), "USB ", 4) == 0) digits.erase(0, 4);
            const auto port = parse_int(digits);
            if (!port || *port < 0 || *port > 15) return bad(*v);
            o.run.port = *port;
        } else if (flag == "--tck") {
            auto v = value();
            if (!v) return std::nullopt;
            std::optional<int> index = parse_int(*v);
            if (!index) {
                for (std::size_t k = 0; k < tck_items.size(); ++k)
                    if (squeeze(tck_items[k]) == squeeze(*v)) index = static_cast<int>(k);
            }
            if (!index || *index < 0 || *index > 7) return bad(*v);
            o.run.tck = run::choice_at<run::TckSpeed>(*index);
        } else if (flag == "--full-svf") {
            o.run.full_svf = true;
        } else if (flag == "--no-full-svf") {
            o.run.full_svf = false;
        } else if (flag == "--vcd") {
            auto v = value();
            if (!v) return std::nullopt;
            if (v->empty()) return bad(*v);
            o.run.signal_dump_file = *v;
        } else if (flag == "--explain") {
            o.explain = true;
        } else if (flag == "--log") {
            o.run.logging = true;
        } else if (flag == "--report") {
            o.run.text_report = true;
        } else if (flag == "--answer") {
            auto v = value();
            if (!v) return std::nullopt;
            if (equals_ignoring_case(*v, "yes") || equals_ignoring_case(*v, "y")) o.answer = true;
            else if (equals_ignoring_case(*v, "no") || equals_ignoring_case(*v, "n")) o.answer = false;
            else return bad(*v);
        } else if (flag == "--action") {
            auto v = value();
            if (!v) return std::nullopt;
            o.action = *v;
        } else if (flag == "--quiet" || flag == "-q") {
            o.quiet = true;
        } else if (flag == "--verbose" || flag == "-v") {
            o.verbose = true;
        } else if (flag == "--settings") {
            auto v = value();
            if (!v) return std::nullopt;
            o.settings_file = *v;
        } else if (flag == "--detect") {
            o.detect = true;
        } else if (flag == "--preflight") {
            o.preflight = true;
        } else if (flag == "--no-preflight") {
            o.preflight = false;
        } else if (flag == "--chain") {
            auto v = value();
            if (!v) return std::nullopt;
            std::string why;
            if (!jtag::parse_chain_description(*v, why)) {
                error = "invalid value for --chain: \"" + *v + "\": " + why;
                return std::nullopt;
            }
            o.chain = *v;
        } else if (flag == "--tap") {
            auto v = value();
            if (!v) return std::nullopt;
            const auto k = parse_int(*v);
            if (!k || *k < 0 || *k >= static_cast<int>(jtag::max_chain_devices)) return bad(*v);
            o.tap = *k;
        } else if (flag == "--result" || flag == "--result-log") {
            auto v = value();
            if (!v) return std::nullopt;
            if (v->empty()) return bad(*v);
            (flag == "--result" ? o.result_file : o.result_log) = *v;
        } else if (flag == "--serial") {
            auto v = value();
            if (!v) return std::nullopt;
            o.serial = *v;
        } else if (flag == "--serial-pattern") {
            auto v = value();
            if (!v) return std::nullopt;
            try {
                std::regex check(*v, std::regex::ECMAScript);
            } catch (const std::regex_error&) {
                return bad(*v);
            }
            o.serial_pattern = *v;
        } else if (flag == "--record-scan") {
            auto v = value();
            if (!v) return std::nullopt;
            const auto line = parse_int(*v);
            if (!line || *line < 1) return bad(*v);
            o.record_scans.push_back(static_cast<std::uint32_t>(*line));
        } else if (flag == "--adapter-serial") {
            auto v = value();
            if (!v) return std::nullopt;
            if (v->empty()) return bad(*v);
            o.adapter_serial = *v;
        } else if (flag == "--usb-path") {
            auto v = value();
            if (!v) return std::nullopt;
            if (!is_usb_path(*v)) return bad(*v);
            o.usb_path = *v;
        } else if (flag == "--station") {
            auto v = value();
            if (!v) return std::nullopt;
            if (v->empty()) return bad(*v);
            o.station_file = *v;
        } else if (flag == "--serials") {
            o.serials = true;
        } else if (flag == "--slot") {
            auto v = value();
            if (!v) return std::nullopt;
            o.slot = *v;
        } else if (flag == "--progress-fd") {
            auto v = value();
            if (!v) return std::nullopt;
            const auto fd = parse_int(*v);
            if (!fd || *fd < 3) return bad(*v);
            o.progress_fd = *fd;
        } else if (flag.size() > 1 && flag[0] == '-') {
            error = "unknown option " + flag;
            return std::nullopt;
        } else if (have_file) {
            error = "only one program file can be given";
            return std::nullopt;
        } else {
            o.run.file_name = flag;
            have_file = true;
        }
    }
    if (o.tap && !o.chain.empty()) {
        std::string why;
        if (static_cast<std::size_t>(*o.tap) >= jtag::parse_chain_description(o.chain, why)->ir_lengths.size()) {
            error = "--tap " + std::to_string(*o.tap) + " is not a device of --chain " + o.chain;
            return std::nullopt;
        }
    }
    if (o.detect && have_file) {
        error = "--detect takes no program file";
        return std::nullopt;
    }
    // Without --format, a name ending in .xsvf or .svf says what the file is, whatever the
    // settings file holds (the window's last choice).
    if (have_file && !format_given) {
        if (const run::FileFormat named = run::file_format_of_name(o.run.file_name); named != run::FileFormat::None)
            o.run.file_format = named;
    }
    if (!o.record_scans.empty() && o.run.file_format == run::FileFormat::Xsvf) {
        error = "--record-scan names lines of SVF text files; an XSVF file has none";
        return std::nullopt;
    }
    if (o.detect && (!o.result_file.empty() || !o.result_log.empty() || !o.record_scans.empty())) {
        error = "--detect prints the chain; --result, --result-log and --record-scan are for a program file";
        return std::nullopt;
    }
    if (o.serials && o.station_file.empty()) {
        error = "--serials reads one serial per slot of --station";
        return std::nullopt;
    }
    if (!o.station_file.empty() && o.serial) {
        error = "--serial names one board; a station reads one per slot with --serials";
        return std::nullopt;
    }
    if (!o.station_file.empty() && (o.detect || !o.adapter_serial.empty() || !o.usb_path.empty())) {
        error = std::string("--station takes the adapters from the station file, not from ") +
                (o.detect ? "--detect" : !o.adapter_serial.empty() ? "--adapter-serial" : "--usb-path");
        return std::nullopt;
    }
    if (!o.serial_pattern.empty() && !o.serial && !o.serials) {
        error = "--serial-pattern checks --serial or --serials, and neither was given";
        return std::nullopt;
    }
    if (!have_file && !o.help && !o.version && !o.detect) {
        error = "no program file given";
        return std::nullopt;
    }
    return o;
}

std::string usage_text() {
    return R"(Usage: tapsmith-cli [OPTIONS] FILE

Plays an SVF or XSVF file (or runs a JAM/STAPL file) through the chosen JTAG adapter and prints the
report on standard output. Defaults come from the window's settings file, tapsmith.INI: beside
the executable, or in $XDG_CONFIG_HOME/tapsmith/ (~/.config/tapsmith/) once installed.

  --type svf|jam           file type
  --format svf|xsvf        SVF File Format: SVF text or binary XSVF (without it a FILE
                           ending in .xsvf or .svf, any case, is played as its name says)
  --action NAME            JAM/STAPL: the action to run (else the only one, or asked on a
                           terminal; without a terminal the run is aborted)
  --syntax-check           run the syntax-check pass      (--no-syntax-check: skip it)
  --execute                run the execute pass           (--no-execute: skip it)
  --on-error stop|retry    On Scan Error action
  --retries TEXT           retry count, 1..99
  --show-retries           report SDR scans that passed after a retry
  --runtest us|tck         RUNTEST counts are microseconds or TCK pulses
  --full-svf               play FREQUENCY, RUNTEST by time and scans of any length
                           (--no-full-svf: report them as the plain player does)
  --device Corvex|Corvex2|FTDI|Network|USB-Blaster|CMSIS-DAP
                           adapter model
  --target TEXT            Network: xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6);
                           CMSIS-DAP: dap:HOST:PORT for a probe over TCP (none: USB)
  --port N                 adapter port, 0..15 ("USB N")
  --tck INDEX|TEXT         TCK speed, 0..7 or the list text ("6 Mhz." .. "1 Khz.")
  --log                    intensive logging to scanhand.log
  --vcd FILE               the driver library writes every TCK cycle of the execute pass to
                           FILE, a Value Change Dump (GTKWave)
  --explain                after each failed scan, the bits that differ on standard error
  --report                 write the report beside the program file as .txt
  --answer yes|no          answer to USER_QUERY when standard input is no terminal
  --settings FILE          read the defaults from FILE
  --chain IRLEN,IRLEN,...  the chain: each device's IR length, nearest TDO first
  --tap K                  play a file written for device K alone (from 0 nearest TDO): the
                           other devices are put in BYPASS with HIR, HDR, TIR and TDR, as
                           OpenOCD's svf -tap does (an XSVF file's scans too); without --chain
                           the chain is detected first
  --preflight              before the execute pass, read the chain and check it against
                           --chain and the file's IDCODE check; on a difference nothing is
                           played (exit 1). On by default with --chain or --tap
                           (--no-preflight: off)
  --detect                 read the chain through the chosen adapter and print its devices,
                           numbered from 0 nearest TDO (no program file)
  --adapter-serial TEXT    USB adapters: the one with this USB serial number
  --usb-path BUS-PORT[.PORT...]
                           USB adapters: the one plugged in at this port ("1-4.2", as in
                           /sys/bus/usb/devices)
  --result FILE            write the run's record to FILE as one JSON object, at the end,
                           also when the run fails or is aborted
  --result-log FILE        append the record to FILE as one line (JSON Lines); several
                           processes may share FILE
  --serial TEXT            the board's serial number, for the record
  --serial-pattern REGEX   refuse a --serial that does not match REGEX as a whole (exit 2,
                           nothing played)
  --record-scan LINE       put what the scan at LINE of the SVF file captured into the
                           record (repeatable)
  --station FILE           play FILE on every slot of the station file at once, each in a
                           process of its own; a table on a terminal, a summary at the end
  --serials                with --station: read one board serial per slot from standard
                           input before starting
  --verbose                print status texts on standard error
  --quiet                  print no report and no progress line
  --help                   this text
  --version                print the version

Exit status: 0 no errors, 1 errors counted or aborted, 2 usage or file error,
3 the adapter could not be used or the link was lost.
--station: the worst status of the slots, in the order 2, 3, 1, 0 (a slot ended by the
station file's timeout, or one that crashed, counts as 3).
--detect: 0 a chain was read, 1 a chain fault (an unstable IDCODE too), 2 usage error,
3 the adapter could not be used.
JAM/STAPL: 0 the player ran and its .err file is empty, 1 aborted or .err lines,
2 missing file, a path or action too long, or the player library or its entry point missing.
)";
}

}  // namespace tapsmith::cli
