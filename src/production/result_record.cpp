// The result record: its members in the order docs/production.md lists them.
#include "production/result_record.hpp"

#include <cstdio>
#include <ctime>

#include "platform/files.hpp"
#include "platform/version.hpp"
#include "production/json_writer.hpp"
#include "production/result_files.hpp"
#include "run/device_table.hpp"
#include "run/sha256.hpp"

namespace tapsmith::cli {

namespace {

template <typename T>
void member_or_null(run::JsonWriter& json, std::string_view name, bool present, const T& value) {
    json.key(name);
    if (present) json.value(value);
    else json.null();
}

void write_options(run::JsonWriter& json, const CliOptions& o) {
    const run::RunOptions& r = o.run;
    json.key("options");
    json.begin_object();
    member_or_null(json, "type", r.file_type != run::FileType::None, r.file_type == run::FileType::Jam ? "jam" : "svf");
    member_or_null(json, "format", r.file_format != run::FileFormat::None,
                   r.file_format == run::FileFormat::Xsvf ? "xsvf" : "svf");
    json.member("syntax_check", r.syntax_check);
    json.member("execute", r.execute);
    member_or_null(json, "on_error", r.on_scan_error != run::OnScanError::None,
                   r.on_scan_error == run::OnScanError::Stop ? "stop" : "retry");
    json.member("retries", r.retry_text);
    member_or_null(json, "runtest", r.runtest_unit != run::RuntestUnit::None,
                   r.runtest_unit == run::RuntestUnit::Microseconds ? "us" : "tck");
    const int tck = run::position_of(r.tck);
    member_or_null(json, "tck", tck >= 0 && tck < static_cast<int>(tck_items.size()),
                   tck >= 0 && tck < static_cast<int>(tck_items.size()) ? tck_items[tck] : std::string());
    json.member("full_svf", r.full_svf);
    member_or_null(json, "chain", !o.chain.empty(), o.chain);
    member_or_null(json, "tap", o.tap.has_value(), o.tap.value_or(0));
    json.member("preflight", o.run.execute && o.preflight_on());
    json.key("record_scan");
    json.begin_array();
    for (std::uint32_t line : o.record_scans) json.value(line);
    json.end_array();
    json.end_object();
}

void write_chain(run::JsonWriter& json, const jtag::ChainReading* chain) {
    json.key("idcodes");
    if (chain == nullptr) {
        json.null();
        return;
    }
    json.begin_array();
    for (const jtag::DetectedDevice& d : chain->devices) {
        if (!d.idcode) {
            json.null();
            continue;
        }
        char text[12];
        std::snprintf(text, sizeof text, "0x%08X", *d.idcode);
        json.value(text);
    }
    json.end_array();
    if (chain->fault != jtag::ChainFault::none) json.member("chain_fault", chain->fault_text);
}

void write_read_back(run::JsonWriter& json, const jtag::ScanReadBack* read_back) {
    json.key("read_back");
    json.begin_array();
    if (read_back != nullptr) {
        for (const jtag::ReadBackScan& s : read_back->scans()) {
            json.begin_object();
            json.member("line", s.line);
            json.member("made", s.made);
            if (s.made) {
                json.member("register", s.instruction ? "IR" : "DR");
                json.member("length", s.length);
                if (s.kept_bits < s.length) json.member("kept_bits", s.kept_bits);
                json.member("captured", s.captured_hex);
            }
            json.end_object();
        }
    }
    json.end_array();
}

void write_texts(run::JsonWriter& json, std::string_view name, const std::vector<std::string>& texts) {
    json.key(name);
    json.begin_array();
    for (const std::string& text : texts) json.value(text);
    json.end_array();
}

void write_jam(run::JsonWriter& json, const JamFacts& jam) {
    json.key("jam");
    json.begin_object();
    member_or_null(json, "action", jam.action.has_value(), jam.action.value_or(""));
    write_texts(json, "enable", jam.enable);
    write_texts(json, "disable", jam.disable);
    write_texts(json, "defines", jam.defines);
    member_or_null(json, "entry", !jam.entry.empty(), jam.entry);
    member_or_null(json, "exit_code", jam.exit_code.has_value(), static_cast<std::int64_t>(jam.exit_code.value_or(0)));
    member_or_null(json, "exit_label", jam.exit_label.has_value(), jam.exit_label.value_or(""));
    member_or_null(json, "crc", jam.crc.has_value(), jam.crc.value_or(""));
    member_or_null(json, "error_line", jam.error_line.has_value(), jam.error_line.value_or(0));
    member_or_null(json, "error", jam.error.has_value(), jam.error.value_or(""));
    json.key("exports");
    json.begin_array();
    for (const auto& [key, value] : jam.exports) {
        json.begin_object();
        json.member("key", key);
        json.member("value", value);
        json.end_object();
    }
    json.end_array();
    json.member("exports_dropped", static_cast<std::uint64_t>(jam.exports_dropped));
    json.end_object();
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    const std::tm utc = platform::utc_calendar_time(seconds);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis < 0 ? 0 : millis));
    return text;
}

std::string result_json(const CliOptions& o, const RunFacts& facts) {
    run::JsonWriter json;
    json.begin_object();
    json.member("record", "tapsmith-result");
    json.member("version", result_record_version);
    json.member("tool", "tapsmith-cli");
    json.member("tool_version", platform::version);
    json.key("program");
    json.begin_object();
    json.member("file", o.run.file_name);
    const auto digest = facts.program_sha256      ? *facts.program_sha256
                        : o.run.file_name.empty() ? std::nullopt
                                                  : run::sha256_of_file(o.run.file_name);
    member_or_null(json, "sha256", digest.has_value(), digest.value_or(""));
    json.end_object();
    write_options(json, o);
    const run::DeviceRow* device = run::device_row(o.run.device);
    member_or_null(json, "device", device != nullptr, device != nullptr ? device->name : std::string_view());
    member_or_null(json, "port", o.run.port != run::no_port, o.run.port);
    member_or_null(json, "target", !o.run.target.empty(), o.run.target);
    member_or_null(json, "adapter_serial", !o.adapter_serial.empty(), o.adapter_serial);
    member_or_null(json, "usb_path", !o.usb_path.empty(), o.usb_path);
    member_or_null(json, "board_serial", o.serial.has_value(), o.serial.value_or(""));
    if (!o.slot.empty()) json.member("slot", o.slot);
    json.member("start", utc_timestamp(facts.started));
    json.key("duration_s");
    json.seconds(facts.duration_s.value_or(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - facts.started_steady).count()));
    json.member("exit_status", facts.exit_status);
    json.member("outcome", facts.outcome);
    if (!facts.message.empty()) json.member("message", facts.message);
    member_or_null(json, "commands", facts.commands.has_value(), facts.commands.value_or(0));
    member_or_null(json, "errors", facts.errors.has_value(), facts.errors.value_or(0));
    if (facts.mismatches != nullptr) {
        facts.mismatches->write(json);
    } else {
        json.member("mismatch_total", 0);
        json.key("mismatches");
        json.begin_array();
        json.end_array();
    }
    write_chain(json, facts.chain);
    write_read_back(json, facts.read_back);
    if (facts.jam != nullptr) write_jam(json, *facts.jam);
    json.end_object();
    return json.take();
}

bool write_result(const CliOptions& options, const std::string& json) {
    bool written = true;
    std::string problem;
    if (!options.result_file.empty() && !run::write_file_whole(options.result_file, json + "\n", problem)) {
        std::fprintf(stderr, "tapsmith-cli: --result: %s\n", problem.c_str());
        written = false;
    }
    problem.clear();
    if (!options.result_log.empty() && !run::append_line(options.result_log, json, problem)) {
        std::fprintf(stderr, "tapsmith-cli: --result-log: %s\n", problem.c_str());
        written = false;
    }
    return written;
}

}  // namespace tapsmith::cli
