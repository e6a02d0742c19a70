// Parsing the command line of tapsmith-cli.
#include "command_line/cli_options.hpp"

#include <strings.h>

#include <charconv>

#include "chain/chain_detect.hpp"
#include "chain/chain_target.hpp"
#include "command_line/serial_pattern.hpp"
#include "jtag_io/adapter_choice.hpp"
#include "platform/text_words.hpp"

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

std::optional<std::string> serial_refusal(const std::string& serial, const std::string& pattern) {
    if (serial.size() > max_serial_length)
        return "the board serial is longer than " + std::to_string(max_serial_length) + " bytes: nothing was played";
    if (serial.find('\0') != std::string::npos)
        return std::string("the board serial holds a NUL byte: nothing was played");
    if (pattern.empty()) return std::nullopt;
    std::string why;
    const auto compiled = SerialPattern::compile(pattern, why);
    if (!compiled) return "invalid --serial-pattern \"" + pattern + "\": " + why;
    if (compiled->matches(serial)) return std::nullopt;
    return "the board serial \"" + serial + "\" does not match --serial-pattern " + pattern + ": nothing was played";
}

namespace {

// The value of a flag with choices: its position, or none for another value.
template <typename Choice>
bool set_choice(Choice& to, const FlagUse& use) {
    if (!use.choice) return false;
    to = run::choice_at<Choice>(*use.choice);
    return true;
}

// A value that names a file or an adapter: any text but the empty one.
bool set_filled(std::string& to, const std::string& value) {
    if (value.empty()) return false;
    to = value;
    return true;
}

// A value of a repeatable flag: any text but the empty one, after those given before.
bool add_filled(std::vector<std::string>& to, const std::string& value) {
    if (value.empty()) return false;
    to.push_back(value);
    return true;
}

std::vector<std::string> device_names() {
    std::vector<std::string> names;
    for (const run::DeviceRow& row : run::device_table) names.emplace_back(row.name);
    return names;
}

bool set_device(FlagUse& use) {
    std::optional<int> position = use.choice;
    for (int k = 0; k < run::choice_count<run::Device>; ++k)
        if (use.value == std::to_string(k)) position = k;  // the list position, as the settings file has it
    if (!position) return false;
    use.options.run.device = run::choice_at<run::Device>(*position);
    return true;
}

bool set_port(FlagUse& use) {
    std::string digits = use.value;
    if (digits.size() > 4 && ::strncasecmp(digits.c_str(), "USB ", 4) == 0) digits.erase(0, 4);
    const auto port = parse_int(digits);
    if (!port || *port < 0 || *port > 15) return false;
    use.options.run.port = *port;
    return true;
}

bool set_tck(FlagUse& use) {
    std::optional<int> index = parse_int(use.value);
    if (!index) {
        for (std::size_t k = 0; k < tck_items.size(); ++k)
            if (squeeze(tck_items[k]) == squeeze(use.value)) index = static_cast<int>(k);
    }
    if (!index || *index < 0 || *index > 7) return false;
    use.options.run.tck = run::choice_at<run::TckSpeed>(*index);
    return true;
}

bool set_answer(FlagUse& use) {
    if (use.choice) use.options.answer = *use.choice == 0;
    else if (equals_ignoring_case(use.value, "y")) use.options.answer = true;
    else if (equals_ignoring_case(use.value, "n")) use.options.answer = false;
    else return false;
    return true;
}

bool set_chain(FlagUse& use) {
    if (!jtag::parse_chain_description(use.value, use.why)) return false;
    use.options.chain = use.value;
    return true;
}

bool set_tap(FlagUse& use) {
    const auto k = parse_int(use.value);
    if (!k || *k < 0 || *k >= static_cast<int>(jtag::max_chain_devices)) return false;
    use.options.tap = *k;
    return true;
}

bool set_serial_pattern(FlagUse& use) {
    if (!SerialPattern::compile(use.value, use.why)) return false;
    use.options.serial_pattern = use.value;
    return true;
}

bool add_record_scan(FlagUse& use) {
    const auto line = parse_int(use.value);
    if (!line || *line < 1) return false;
    use.options.record_scans.push_back(static_cast<std::uint32_t>(*line));
    return true;
}

// NAME=VALUE: a name as the JAM/STAPL language writes one, and a value, which the player judges.
bool add_define(FlagUse& use) {
    const std::string& v = use.value;
    const std::size_t equals = v.find('=');
    const auto name_char = [](char c, bool first) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
    };
    bool name_ok = equals != std::string::npos && equals > 0;
    for (std::size_t k = 0; name_ok && k < equals; ++k) name_ok = name_char(v[k], k == 0);
    if (!name_ok || equals + 1 == v.size()) {
        use.why = "NAME=VALUE, e.g. DO_PROGRAM=1";
        return false;
    }
    use.options.defines.push_back(v);
    return true;
}

bool set_progress_fd(FlagUse& use) {
    const auto fd = parse_int(use.value);
    if (!fd || *fd < 3) return false;
    use.options.progress_fd = *fd;
    return true;
}

// NOLINTNEXTLINE(readability-function-size): the table of flags, one entry a flag
std::vector<CliFlag> make_flags() {
    return {
        {.name = "--type",
         .choices = {"svf", "jam"},
         .help = "file type",
         .apply = [](FlagUse& u) { return set_choice(u.options.run.file_type, u); }},
        {.name = "--format",
         .choices = {"svf", "xsvf"},
         .help = "SVF File Format: SVF text or binary XSVF (without it a FILE\n"
                 "ending in .xsvf or .svf, any case, is played as its name says)",
         .apply =
             [](FlagUse& u) {
                 u.format_given = true;
                 return set_choice(u.options.run.file_format, u);
             }},
        {.name = "--action",
         .value = "NAME",
         .help = "JAM/STAPL: the action to run (else the only one, or asked on a\n"
                 "terminal; without a terminal the run is aborted)",
         .apply =
             [](FlagUse& u) {
                 u.options.action = u.value;
                 return true;
             }},
        {.name = "--define",
         .value = "NAME=VALUE",
         .help = "JAM/STAPL: set the program's variable NAME to VALUE before it runs\n"
                 "(decimal or $hex; repeatable). A Jam 1.x file is steered this way\n"
                 "(--define DO_PROGRAM=1)",
         .apply = add_define},
        {.name = "--enable",
         .value = "PROC",
         .help = "JAM/STAPL: run the action's OPTIONAL procedure PROC (repeatable)",
         .apply = [](FlagUse& u) { return add_filled(u.options.enable, u.value); }},
        {.name = "--disable",
         .value = "PROC",
         .help = "JAM/STAPL: leave out the action's RECOMMENDED procedure PROC\n"
                 "(repeatable)",
         .apply = [](FlagUse& u) { return add_filled(u.options.disable, u.value); }},
        {.name = "--list-actions",
         .help = "JAM/STAPL: print the file's actions with their procedures, and its\n"
                 "NOTEs; no adapter is used",
         .apply =
             [](FlagUse& u) {
                 u.options.list_actions = true;
                 return true;
             }},
        {.name = "--syntax-check",
         .help = "run the syntax-check pass      (--no-syntax-check: skip it)",
         .apply =
             [](FlagUse& u) {
                 u.options.run.syntax_check = true;
                 return true;
             }},
        {.name = "--no-syntax-check",
         .apply =
             [](FlagUse& u) {
                 u.options.run.syntax_check = false;
                 return true;
             }},
        {.name = "--execute",
         .help = "run the execute pass           (--no-execute: skip it)",
         .apply =
             [](FlagUse& u) {
                 u.options.run.execute = true;
                 return true;
             }},
        {.name = "--no-execute",
         .apply =
             [](FlagUse& u) {
                 u.options.run.execute = false;
                 return true;
             }},
        {.name = "--on-error",
         .choices = {"stop", "retry"},
         .help = "On Scan Error action",
         .apply = [](FlagUse& u) { return set_choice(u.options.run.on_scan_error, u); }},
        // judged by every SDR, as the retry box is
        {.name = "--retries",
         .value = "TEXT",
         .help = "retry count, 1..99",
         .apply =
             [](FlagUse& u) {
                 u.options.run.retry_text = u.value;
                 return true;
             }},
        {.name = "--show-retries",
         .help = "report SDR scans that passed after a retry",
         .apply =
             [](FlagUse& u) {
                 u.options.run.show_retries = true;
                 return true;
             }},
        {.name = "--runtest",
         .choices = {"us", "tck"},
         .help = "RUNTEST counts are microseconds or TCK pulses",
         .apply = [](FlagUse& u) { return set_choice(u.options.run.runtest_unit, u); }},
        {.name = "--full-svf",
         .help = "play FREQUENCY, RUNTEST by time and scans of any length\n"
                 "(--no-full-svf: report them as the plain player does)",
         .apply =
             [](FlagUse& u) {
                 u.options.run.full_svf = true;
                 return true;
             }},
        {.name = "--no-full-svf",
         .apply =
             [](FlagUse& u) {
                 u.options.run.full_svf = false;
                 return true;
             }},
        {.name = "--device", .choices = device_names(), .help = "adapter model", .apply = set_device},
        // judged by the driver library, which explains a bad one
        {.name = "--target",
         .value = "TEXT",
         .help = "Network: xvc:HOST:PORT or rbb:HOST:PORT ([HOST] for IPv6);\n"
                 "CMSIS-DAP: dap:HOST:PORT for a probe over TCP (none: USB)",
         .apply =
             [](FlagUse& u) {
                 u.options.run.target = u.value;
                 return true;
             }},
        {.name = "--port", .value = "N", .help = "adapter port, 0..15 (\"USB N\")", .apply = set_port},
        {.name = "--tck",
         .value = "INDEX|TEXT",
         .help = "TCK speed, 0..7 or the list text (\"6 Mhz.\" .. \"1 Khz.\")",
         .apply = set_tck},
        {.name = "--log",
         .help = "intensive logging to scanhand.log",
         .apply =
             [](FlagUse& u) {
                 u.options.run.logging = true;
                 return true;
             }},
        {.name = "--vcd",
         .value = "FILE",
         .help = "the driver library writes every TCK cycle of the execute pass to\n"
                 "FILE, a Value Change Dump (GTKWave)",
         .apply = [](FlagUse& u) { return set_filled(u.options.run.signal_dump_file, u.value); }},
        {.name = "--explain",
         .help = "after each failed scan, the bits that differ on standard error",
         .apply =
             [](FlagUse& u) {
                 u.options.explain = true;
                 return true;
             }},
        {.name = "--report",
         .help = "write the report beside the program file as .txt",
         .apply =
             [](FlagUse& u) {
                 u.options.run.text_report = true;
                 return true;
             }},
        {.name = "--answer",
         .choices = {"yes", "no"},
         .help = "answer to USER_QUERY when standard input is no terminal",
         .apply = set_answer},
        {.name = "--settings",
         .value = "FILE",
         .help = "read the defaults from FILE",
         .apply =
             [](FlagUse& u) {
                 u.options.settings_file = u.value;
                 return true;
             }},
        {.name = "--chain",
         .value = "IRLEN,IRLEN,...",
         .help = "the chain: each device's IR length, nearest TDO first",
         .apply = set_chain},
        {.name = "--tap",
         .value = "K",
         .help = "play a file written for device K alone (from 0 nearest TDO): the\n"
                 "other devices are put in BYPASS with HIR, HDR, TIR and TDR, as\n"
                 "OpenOCD's svf -tap does (an XSVF file's scans too); without --chain\n"
                 "the chain is detected first",
         .apply = set_tap},
        {.name = "--preflight",
         .help = "before the execute pass, read the chain and check it against\n"
                 "--chain and the file's IDCODE check; on a difference nothing is\n"
                 "played (exit 1). On by default with --chain or --tap\n"
                 "(--no-preflight: off)",
         .apply =
             [](FlagUse& u) {
                 u.options.preflight = true;
                 return true;
             }},
        {.name = "--no-preflight",
         .apply =
             [](FlagUse& u) {
                 u.options.preflight = false;
                 return true;
             }},
        {.name = "--detect",
         .help = "read the chain through the chosen adapter and print its devices,\n"
                 "numbered from 0 nearest TDO (no program file)",
         .apply =
             [](FlagUse& u) {
                 u.options.detect = true;
                 return true;
             }},
        {.name = "--adapter-serial",
         .value = "TEXT",
         .help = "USB adapters: the one with this USB serial number",
         .apply = [](FlagUse& u) { return set_filled(u.options.adapter_serial, u.value); }},
        {.name = "--usb-path",
         .value = "BUS-PORT[.PORT...]",
         .help = "USB adapters: the one plugged in at this port (\"1-4.2\", as in\n"
                 "/sys/bus/usb/devices)",
         .apply =
             [](FlagUse& u) {
                 if (!jtag_io::is_usb_path(u.value)) return false;
                 u.options.usb_path = u.value;
                 return true;
             }},
        {.name = "--result",
         .value = "FILE",
         .help = "write the run's record to FILE as one JSON object, at the end,\n"
                 "also when the run fails or is aborted",
         .apply = [](FlagUse& u) { return set_filled(u.options.result_file, u.value); }},
        {.name = "--result-log",
         .value = "FILE",
         .help = "append the record to FILE as one line (JSON Lines); several\n"
                 "processes may share FILE",
         .apply = [](FlagUse& u) { return set_filled(u.options.result_log, u.value); }},
        {.name = "--serial",
         .value = "TEXT",
         .help = "the board's serial number, for the record",
         .apply =
             [](FlagUse& u) {
                 u.options.serial = u.value;
                 return true;
             }},
        {.name = "--serial-pattern",
         .value = "REGEX",
         .help = "refuse a --serial that does not match REGEX as a whole (exit 2,\n"
                 "nothing played)",
         .apply = set_serial_pattern},
        {.name = "--record-scan",
         .value = "LINE",
         .help = "put what the scan at LINE of the SVF file captured into the\n"
                 "record (repeatable)",
         .apply = add_record_scan},
        {.name = "--station",
         .value = "FILE",
         .help = "play FILE on every slot of the station file at once, each in a\n"
                 "process of its own; a table on a terminal, a summary at the end",
         .apply = [](FlagUse& u) { return set_filled(u.options.station_file, u.value); }},
        {.name = "--serials",
         .help = "with --station: read one board serial per slot from standard\n"
                 "input before starting",
         .apply =
             [](FlagUse& u) {
                 u.options.serials = true;
                 return true;
             }},
        {.name = "--verbose",
         .alias = "-v",
         .help = "print status texts on standard error",
         .apply =
             [](FlagUse& u) {
                 u.options.verbose = true;
                 return true;
             }},
        {.name = "--quiet",
         .alias = "-q",
         .help = "print no report and no progress line",
         .apply =
             [](FlagUse& u) {
                 u.options.quiet = true;
                 return true;
             }},
        {.name = "--help",
         .alias = "-h",
         .help = "this text",
         .apply =
             [](FlagUse& u) {
                 u.options.help = true;
                 return true;
             }},
        {.name = "--version",
         .help = "print the version",
         .apply =
             [](FlagUse& u) {
                 u.options.version = true;
                 return true;
             }},
        {.name = "--slot",
         .value = "NAME",
         .apply =
             [](FlagUse& u) {
                 u.options.slot = u.value;
                 return true;
             },
         .internal = true},
        {.name = "--progress-fd", .value = "FD", .apply = set_progress_fd, .internal = true},
        {.name = "--player-output",
         .value = "PATH",
         .apply = [](FlagUse& u) { return set_filled(u.options.player_output, u.value); },
         .internal = true},
    };
}

const CliFlag* find_flag(const std::string& word) {
    for (const CliFlag& flag : cli_flags())
        if (word == flag.name || (!flag.alias.empty() && word == flag.alias)) return &flag;
    return nullptr;
}

// The position of `value` among the flag's choices, in any case.
std::optional<int> choice_of(const CliFlag& flag, const std::string& value) {
    for (std::size_t k = 0; k < flag.choices.size(); ++k)
        if (equals_ignoring_case(value, flag.choices[k].c_str())) return static_cast<int>(k);
    return std::nullopt;
}

// The command line as it is read: the options so far, and what the checks of the whole line need.
struct LineRead {
    CliOptions options;
    bool have_file = false;
    bool format_given = false;
};

// The word at args[i] as the parser reads it: "--name=value" split at its first '='.
struct Word {
    std::string word;
    std::optional<std::string> inline_value;
    const CliFlag* flag = nullptr;  // none for a program file or an unknown option
};

Word split_word(const std::string& arg) {
    Word w{arg, std::nullopt, nullptr};
    if (w.word.rfind("--", 0) == 0) {
        if (const auto eq = w.word.find('='); eq != std::string::npos) {
            w.inline_value = w.word.substr(eq + 1);
            w.word.resize(eq);
        }
    }
    w.flag = find_flag(w.word);
    return w;
}

// Reads the word at args[i] (and its value, which moves i on); false with `error` set on a usage
// error.
bool read_word(const std::vector<std::string>& args, std::size_t& i, LineRead& line, std::string& error) {
    const auto [word, inline_value, flag] = split_word(args[i]);
    if (flag == nullptr && word.size() > 1 && word[0] == '-') {
        error = "unknown option " + word;
        return false;
    }
    if (flag == nullptr) {
        if (line.have_file) {
            error = "only one program file can be given";
            return false;
        }
        line.options.run.file_name = word;
        line.have_file = true;
        return true;
    }
    std::string value;
    if (flag->takes_value()) {
        if (inline_value) value = *inline_value;
        else if (i + 1 < args.size()) value = args[++i];
        else {
            error = "option " + word + " needs a value";
            return false;
        }
    }
    std::string why;
    FlagUse use{line.options, value, choice_of(*flag, value), why, line.format_given};
    if (flag->apply(use)) return true;
    error = "invalid value for " + word + ": \"" + value + "\"" + (why.empty() ? "" : ": " + why);
    return false;
}

// Why the flags read cannot go together, or nothing when they can.
std::optional<std::string> combination_error(const CliOptions& o, bool have_file) {
    if (o.tap && !o.chain.empty()) {
        std::string why;
        if (static_cast<std::size_t>(*o.tap) >= jtag::parse_chain_description(o.chain, why)->ir_lengths.size())
            return "--tap " + std::to_string(*o.tap) + " is not a device of --chain " + o.chain;
    }
    if (o.detect && have_file) return "--detect takes no program file";
    if (!o.record_scans.empty() && o.run.file_format == run::FileFormat::Xsvf)
        return "--record-scan names lines of SVF text files; an XSVF file has none";
    if (o.detect && (!o.result_file.empty() || !o.result_log.empty() || !o.record_scans.empty()))
        return "--detect prints the chain; --result, --result-log and --record-scan are for a program file";
    if (o.serials && o.station_file.empty()) return "--serials reads one serial per slot of --station";
    if (!o.station_file.empty() && o.serial)
        return "--serial names one board; a station reads one per slot with --serials";
    if (!o.station_file.empty() && (o.detect || !o.adapter_serial.empty() || !o.usb_path.empty()))
        return std::string("--station takes the adapters from the station file, not from ") +
               (o.detect                    ? "--detect"
                : !o.adapter_serial.empty() ? "--adapter-serial"
                                            : "--usb-path");
    if (o.list_actions && (o.detect || !o.station_file.empty()))
        return std::string("--list-actions reads a JAM/STAPL file; it takes no ") +
               (o.detect ? "--detect" : "--station");
    if (o.list_actions && (!o.result_file.empty() || !o.result_log.empty()))
        return "--list-actions prints the file's actions; --result and --result-log are for a run";
    if ((!o.defines.empty() || !o.enable.empty() || !o.disable.empty()) && o.run.file_type != run::FileType::Jam &&
        !o.list_actions)
        return "--define, --enable and --disable are for JAM/STAPL files (--type jam)";
    if (!o.serial_pattern.empty() && !o.serial && !o.serials)
        return "--serial-pattern checks --serial or --serials, and neither was given";
    if (!have_file && !o.help && !o.version && !o.detect) return "no program file given";
    return std::nullopt;
}

// One flag's line(s) of --help: the flag and its value, its text from the 28th column on.
std::string help_lines(const CliFlag& flag) {
    constexpr std::size_t text_column = 27;
    const std::string indent(text_column, ' ');
    std::string out = "  " + flag.name + (flag.takes_value() ? " " + flag.value_text() : "");
    // a head that leaves no two blanks before the text puts the text on a line of its own
    out += out.size() + 2 <= text_column ? std::string(text_column - out.size(), ' ') : "\n" + indent;
    for (char c : flag.help) out += c == '\n' ? "\n" + indent : std::string(1, c);
    return out + "\n";
}

}  // namespace

std::string CliFlag::value_text() const {
    if (!value.empty()) return value;
    std::string text;
    for (const std::string& word : choices) text += (text.empty() ? "" : "|") + word;
    return text;
}

const std::vector<CliFlag>& cli_flags() {
    static const std::vector<CliFlag> flags = make_flags();
    return flags;
}

std::optional<CliOptions> parse_command_line(const std::vector<std::string>& args, const run::RunOptions& defaults,
                                             std::string& error) {
    LineRead line;
    line.options.run = defaults;
    line.options.given = args;
    // An error quotes the argument as given: it is shown on a terminal, so with each control
    // byte written as \xHH.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!read_word(args, i, line, error)) {
            error = platform::escape_controls(error);
            return std::nullopt;
        }
    }
    CliOptions& o = line.options;
    // Without --format, a name ending in .xsvf or .svf says what the file is, whatever the
    // settings file holds (the window's last choice).
    if (line.have_file && !line.format_given) {
        if (const run::FileFormat named = run::file_format_of_name(o.run.file_name); named != run::FileFormat::None)
            o.run.file_format = named;
    }
    if (const auto why = combination_error(o, line.have_file)) {
        error = platform::escape_controls(*why);
        return std::nullopt;
    }
    return o;
}

std::string find_settings_flag(const std::vector<std::string>& args) {
    // the parser's walk: a flag's value is never read as a flag, whatever it looks like
    std::string settings;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Word w = split_word(args[i]);
        if (w.flag == nullptr || !w.flag->takes_value()) continue;
        std::optional<std::string> value = w.inline_value;
        if (!value && i + 1 < args.size()) value = args[++i];
        if (value && w.flag->name == "--settings") settings = *value;
    }
    return settings;
}

std::string usage_text() {
    std::string text = R"(Usage: tapsmith-cli [OPTIONS] FILE

Plays an SVF or XSVF file (or runs a JAM/STAPL file) through the chosen JTAG adapter and prints the
report on standard output. Defaults come from the window's settings file, tapsmith.INI: beside
the executable, or in $XDG_CONFIG_HOME/tapsmith/ (~/.config/tapsmith/) once installed.

)";
    for (const CliFlag& flag : cli_flags())
        if (!flag.help.empty()) text += help_lines(flag);
    return text + R"(
Exit status: 0 no errors, 1 errors counted or aborted, 2 usage or file error,
3 the adapter could not be used or the link was lost.
--station: the worst status of the slots, in the order 2, 3, 1, 0 (a slot ended by the
station file's timeout, or one that crashed, counts as 3).
--detect: 0 a chain was read, 1 a chain fault (an unstable IDCODE too), 2 usage error,
3 the adapter could not be used.
JAM/STAPL: 0 the program ended with exit code 0 and the .err file is empty, 1 another exit
code, .err lines or aborted, 2 a file the player cannot read or parse, a missing file, a path
or action too long, an unknown action, procedure or variable, or the player library or its
entry point missing, 3 the adapter could not be used (a player with the first entry point
alone: 0 its .err file is empty, 1 aborted or .err lines, 2 as above).
--list-actions: 0 listed, 2 the file cannot be read or parsed.
)";
}

}  // namespace tapsmith::cli
