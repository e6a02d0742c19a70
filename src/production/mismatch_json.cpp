// MismatchCollector: the failed-scan record as JSON.
#include "production/mismatch_json.hpp"

#include <charconv>
#include <sstream>

#include "jtag/scan_record.hpp"
#include "svf_player/scan_part_words.hpp"

namespace tapsmith::cli {

namespace {

// The location is the report's error line prefix, "Line  12  SDR       " or
// "Byte 1042  XSDRTDO ": its label, number and command.
void write_location(run::JsonWriter& json, const std::string& location) {
    std::istringstream words(location);
    std::string label, number, command;
    words >> label >> number >> command;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    const bool numbered = error == std::errc() && end == number.data() + number.size() && !number.empty();
    if (numbered && (label == "Line" || label == "Byte")) json.member(label == "Line" ? "line" : "byte", value);
    json.member("statement", command);
}

// "<prefix>differing_ranges" and "<prefix>range_count" of one try.
void write_ranges(run::JsonWriter& json, const std::string& prefix, const jtag::BitDifferences& d) {
    json.key(prefix + "differing_ranges");
    json.begin_array();
    for (const jtag::BitRange& r : d.ranges) {
        json.begin_array();
        json.value(r.first);
        json.value(r.last);
        json.end_array();
    }
    json.end_array();
    json.member(prefix + "range_count", d.range_count);
}

}  // namespace

std::string mismatch_json(const jtag::ScanMismatch& m) {
    run::JsonWriter json;
    json.begin_object();
    write_location(json, m.location);
    json.member("register", m.instruction ? "IR" : "DR");
    json.member("tries", m.tries);
    if (!m.device.empty()) json.member("device", m.device);
    json.member("differing_bits", m.differing_bits());
    json.key("parts");
    json.begin_array();
    for (const jtag::MismatchPart& part : m.parts) {
        if (part.length == 0) continue;
        json.begin_object();
        json.member("part", jtag::part_name(part.kind));
        json.member("statement", svf::part_statement(part.kind, m.instruction));
        json.member("length", part.length);
        json.member("compared", part.compared);
        if (part.compared) {
            // a part longer than the record keeps shows its first kept_bits bits
            if (part.kept_bits < part.length) json.member("kept_bits", part.kept_bits);
            json.member("expected", jtag::vector_to_hex(part.kept_bits, part.expected));
            json.member("mask", jtag::vector_to_hex(part.kept_bits, part.mask));
            json.member("captured", jtag::vector_to_hex(part.kept_bits, part.captured));
            json.member("differing_bits", part.differences.differing);
            json.member("under_mask", part.differences.under_mask);
            write_ranges(json, "", part.differences);
            // a scan tried more than once: what its first try captured, beside the last
            if (m.first_kept) {
                json.member("first_captured", jtag::vector_to_hex(part.kept_bits, part.first_captured));
                json.member("first_differs", part.first_differs);
                json.member("first_differing_bits", part.first_differences.differing);
                write_ranges(json, "first_", part.first_differences);
            }
        }
        json.end_object();
    }
    json.end_array();
    json.end_object();
    return json.take();
}

void MismatchCollector::add(const jtag::ScanMismatch& mismatch) {
    ++total_;
    if (listed_.size() < max_recorded_mismatches) listed_.push_back(mismatch_json(mismatch));
}

void MismatchCollector::write(run::JsonWriter& json) const {
    json.member("mismatch_total", total_);
    json.key("mismatches");
    json.begin_array();
    for (const std::string& m : listed_) json.raw(m);
    json.end_array();
}

}  // namespace tapsmith::cli
