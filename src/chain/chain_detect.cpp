// Reading the chain through the scan engine and making sense of what came back.
#include "chain/chain_detect.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chain/idcode.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/bit_vector.hpp"
#include "platform/text_words.hpp"

namespace tapsmith::jtag {

namespace {

using jtag_vocabulary::bit_at;

constexpr std::uint32_t idcode_bits = 32;
// Zeros shifted in ahead of the ones in the second instruction scan: where they come out is
// where the instruction registers end.
constexpr std::uint32_t ir_marker_zeros = 64;

std::uint32_t word_at(std::span<const std::uint8_t> bits, std::uint32_t from) {
    std::uint32_t w = 0;
    for (std::uint32_t i = 0; i < idcode_bits; ++i) w |= std::uint32_t{bit_at(bits.data(), from + i)} << i;
    return w;
}

void fill(ScanRecord& r, std::uint32_t length, std::uint32_t leading_zeros) {
    r.length = length;
    r.mode = ScanMode::scan_io_compare;
    const std::uint32_t bytes = bytes_for_bits(length);
    std::memset(r.tdi.data(), 0xFF, bytes);
    for (std::uint32_t i = 0; i < leading_zeros; ++i) jtag_vocabulary::put_bit(r.tdi.data(), i, false);
    // Nothing is expected: the mask compares no bit, the engine only captures.
    std::memset(r.mask.data(), 0, bytes);
    std::memset(r.captured.data(), 0, bytes);
    r.used_bytes = std::max(r.used_bytes, bytes);
}

std::string fault_text(ChainFault fault, const ChainReading& r, std::size_t device, std::uint32_t first,
                       std::uint32_t second, std::string_view tck) {
    const std::string n = std::to_string(r.devices.size());
    switch (fault) {
    case ChainFault::none: return {};
    case ChainFault::tdo_stuck_low: return "TDO is always 0: check the cable, the target's power and the TDO wiring";
    case ChainFault::tdo_stuck_high: return "TDO is always 1: check the cable, the target's power and the TDO wiring";
    case ChainFault::broken:
        if (r.devices.empty())
            return "the ones shifted in never come back: the chain is broken; check the TDI wiring and every "
                   "TDO-to-TDI link";
        return "the ones shifted in never come back: the chain is broken after device " +
               std::to_string(r.devices.size() - 1) + "; check the link from its TDI onward and the cable's TDI";
    case ChainFault::too_many_devices:
        return "more than " + std::to_string(max_chain_devices) +
               " devices, or the ones shifted in never come back: check the TDI and TDO wiring";
    case ChainFault::ir_too_long:
        return "the instruction registers do not end within " + std::to_string(max_chain_ir_bits) +
               " bits: the chain is broken or too long";
    case ChainFault::ir_pattern:
        return "the instruction register capture does not split into " + n +
               " devices (each begins 1, 0): check the wiring, or the IR lengths in devices.conf";
    case ChainFault::unstable_idcode:
        return "the IDCODE of device " + std::to_string(device) + " differs between two reads at " + std::string(tck) +
               " (" + idcode_hex(first) + " then " + idcode_hex(second) + "): unstable at " + std::string(tck) +
               ": try a slower TCK";
    }
    return {};
}

}  // namespace

DrParse parse_dr_capture(std::span<const std::uint8_t> bits, std::uint32_t length) {
    DrParse out;
    std::uint32_t last_one = 0;  // one past the last 1 bit
    for (std::uint32_t i = 0; i < length; ++i)
        if (bit_at(bits.data(), i)) last_one = i + 1;
    if (last_one == 0) {
        out.fault = ChainFault::tdo_stuck_low;
        return out;
    }
    std::uint32_t pos = 0;
    while (pos < length) {
        const bool end_seen = pos + idcode_bits <= length && word_at(bits, pos) == 0xFFFFFFFFu;
        if (end_seen) return out;
        if (pos >= last_one) break;  // only zeros from here: what went in never came out
        if (out.idcodes.size() == max_chain_devices) {
            out.fault = ChainFault::too_many_devices;
            return out;
        }
        if (!bit_at(bits.data(), pos)) {
            out.idcodes.emplace_back(std::nullopt);
            ++pos;
        } else if (pos + idcode_bits <= length) {
            out.idcodes.emplace_back(word_at(bits, pos));
            pos += idcode_bits;
        } else {
            break;
        }
    }
    out.fault = ChainFault::broken;
    return out;
}

bool split_ir_capture(std::span<const std::uint8_t> bits, std::uint32_t total, std::vector<std::uint32_t>& lengths,
                      std::vector<bool>& ambiguous) {
    const std::size_t n = lengths.size();
    ambiguous.assign(n, false);
    if (n == 0) return total == 0;
    const auto starts_device = [&](std::uint32_t p) {
        return p + 1 < total && bit_at(bits.data(), p) && !bit_at(bits.data(), p + 1);
    };
    // ways[k][p]: how many ways (counted up to 2) devices k.. fill bits p..total, device k
    // starting at p. Row n is the end: one way at p == total.
    const std::size_t width = total + 1;
    std::vector<std::uint8_t> ways((n + 1) * width, 0);
    ways[n * width + total] = 1;
    std::vector<std::uint8_t> from(width + 1, 0);
    for (std::size_t k = n; k-- > 0;) {
        const std::uint8_t* next = &ways[(k + 1) * width];
        std::uint8_t* row = &ways[k * width];
        // suffix[q]: the ways of device k+1 on from any start at q or later
        std::uint32_t suffix = 0;
        for (std::size_t q = width; q-- > 0;) {
            suffix = std::min<std::uint32_t>(2, suffix + next[q]);
            from[q] = static_cast<std::uint8_t>(suffix);
        }
        for (std::uint32_t p = 0; p < total; ++p) {
            if (!starts_device(p)) continue;
            if (lengths[k] > 0) row[p] = p + lengths[k] <= total ? next[p + lengths[k]] : 0;
            else row[p] = p + 2 <= total ? from[p + 2] : 0;
        }
    }
    if (ways[0] == 0) return false;
    std::uint32_t p = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t* next = &ways[(k + 1) * width];
        if (lengths[k] == 0) {
            std::uint32_t chosen = 0;
            std::uint32_t options = 0;
            for (std::uint32_t q = p + 2; q <= total; ++q) {
                if (next[q] == 0) continue;
                if (chosen == 0) chosen = q;
                options += next[q];
            }
            lengths[k] = chosen - p;
            ambiguous[k] = options > 1;
        } else {
            ambiguous[k] = ways[k * width + p] > 1;
        }
        p += lengths[k];
    }
    return true;
}

ChainDetector::ChainDetector()
    : none_(1), none_trailer_(1), dr_(bytes_for_bits(detect_dr_bits)), ir_(bytes_for_bits(detect_ir_bits)),
      first_ir_(bytes_for_bits(detect_ir_bits)) {}

void ChainDetector::scan_dr(ScanEngine& engine, bool ones) {
    fill(dr_, detect_dr_bits, ones ? 0 : detect_dr_bits);
    engine.scan(ScanRegister::Data, ScanParts{none_, dr_, none_trailer_}, adapter_rti);
}

void ChainDetector::scan_ir(ScanEngine& engine, std::uint32_t leading_zeros) {
    fill(ir_, detect_ir_bits, leading_zeros);
    engine.scan(ScanRegister::Instruction, ScanParts{none_, ir_, none_trailer_}, adapter_rti);
}

ChainReading ChainDetector::read(ScanEngine& engine, const DeviceList& devices, std::string_view tck_text) {
    ChainReading reading;
    if (engine.dry_run()) return reading;
    const std::span<const std::uint8_t> dr_bits(dr_.captured.data(), bytes_for_bits(detect_dr_bits));
    const auto fail = [&](ChainFault fault, std::size_t device = 0, std::uint32_t a = 0, std::uint32_t b = 0) {
        reading.fault = fault;
        reading.fault_text = fault_text(fault, reading, device, a, b, tck_text);
        engine.move_to(adapter_tlr);
        return reading;
    };

    const auto stop_requested = [&] {
        if (!engine.stop_requested()) return false;
        reading = ChainReading{};
        reading.aborted = true;
        engine.move_to(adapter_tlr);
        return true;
    };

    engine.move_to(adapter_tlr);
    scan_dr(engine, true);
    if (stop_requested()) return reading;
    const DrParse first = parse_dr_capture(dr_bits, detect_dr_bits);
    for (const auto& id : first.idcodes) {
        DetectedDevice d;
        d.idcode = id;
        reading.devices.push_back(d);
    }
    if (first.fault == ChainFault::broken || first.fault == ChainFault::too_many_devices ||
        first.fault == ChainFault::tdo_stuck_low)
        return fail(first.fault);
    if (first.idcodes.empty()) {
        // Ones at once: either TDO is held high, or the cable's TDI comes straight back.
        scan_dr(engine, false);
        if (stop_requested()) return reading;
        const bool all_ones = std::all_of(dr_bits.begin(), dr_bits.end(), [](std::uint8_t b) { return b == 0xFF; });
        return fail(all_ones ? ChainFault::tdo_stuck_high : ChainFault::broken);
    }

    engine.move_to(adapter_tlr);
    scan_dr(engine, true);
    if (stop_requested()) return reading;
    const DrParse second = parse_dr_capture(dr_bits, detect_dr_bits);
    for (std::size_t k = 0; k < first.idcodes.size(); ++k) {
        const auto again = k < second.idcodes.size() ? second.idcodes[k] : std::nullopt;
        if (first.idcodes[k] != again)
            return fail(ChainFault::unstable_idcode, k, first.idcodes[k].value_or(0), again.value_or(0));
    }
    if (second.idcodes.size() != first.idcodes.size() || second.fault != ChainFault::none)
        return fail(ChainFault::unstable_idcode, first.idcodes.size(), 0, 0);

    // The instruction registers: all ones, then 64 zeros ahead of the ones; the first bit where
    // the two differ is the first bit shifted in, so the count before it is the IR total.
    // Both scans leave every device in BYPASS.
    scan_ir(engine, 0);
    if (stop_requested()) return reading;
    std::memcpy(first_ir_.data(), ir_.captured.data(), first_ir_.size());
    scan_ir(engine, ir_marker_zeros);
    if (stop_requested()) return reading;
    const std::span<const std::uint8_t> a(first_ir_.data(), first_ir_.size());
    const std::span<const std::uint8_t> b(ir_.captured.data(), first_ir_.size());
    std::uint32_t total = 0;
    while (total <= max_chain_ir_bits && bit_at(a.data(), total) == bit_at(b.data(), total)) ++total;
    if (total > max_chain_ir_bits) return fail(ChainFault::ir_too_long);
    reading.ir_total = total;

    std::vector<std::uint32_t> lengths(reading.devices.size(), 0);
    for (std::size_t k = 0; k < reading.devices.size(); ++k) {
        DetectedDevice& d = reading.devices[k];
        if (!d.idcode) continue;
        if (const KnownDevice* known = devices.find(*d.idcode)) {
            d.name = known->name;
            lengths[k] = known->ir_length;
            d.ir_from_list = true;
        }
    }
    std::vector<bool> ambiguous;
    if (!split_ir_capture(b, total, lengths, ambiguous)) return fail(ChainFault::ir_pattern);
    for (std::size_t k = 0; k < reading.devices.size(); ++k) {
        reading.devices[k].ir_length = lengths[k];
        reading.devices[k].ir_ambiguous = ambiguous[k] && !reading.devices[k].ir_from_list;
        reading.ir_ambiguous = reading.ir_ambiguous || reading.devices[k].ir_ambiguous;
    }
    engine.move_to(adapter_tlr);
    return reading;
}

ChainTableRow chain_table_row(const ChainReading& reading, std::size_t k) {
    const DetectedDevice& d = reading.devices[k];
    ChainTableRow row;
    row.index = std::to_string(k);
    row.ir_length = d.ir_length == 0 ? std::string("-") : std::to_string(d.ir_length);
    if (d.ir_ambiguous) row.ir_length += "?";
    // the name is devices.conf's text: shown on a terminal, no escape sequence of its own gets there
    row.name = platform::escape_controls(d.name);
    if (!d.idcode) {
        row.idcode = "none";
        row.manufacturer = "(BYPASS after reset)";
        row.part = "-";
        row.version = "-";
        return row;
    }
    const DecodedIdcode id = decode_idcode(*d.idcode);
    row.idcode = idcode_hex(*d.idcode);
    char text[40];
    if (id.manufacturer.empty()) {
        std::snprintf(text, sizeof text, "bank %u code 0x%02X", id.bank, id.code);
        row.manufacturer = text;
    } else {
        row.manufacturer = id.manufacturer;
    }
    std::snprintf(text, sizeof text, "0x%04X", id.part);
    row.part = text;
    row.version = std::to_string(id.version);
    return row;
}

std::string format_chain_table(const ChainReading& reading) {
    std::string out = "Dev  IDCODE      Manufacturer              Part    Ver  IR     Name\n";
    char line[256];
    for (std::size_t k = 0; k < reading.devices.size(); ++k) {
        const ChainTableRow r = chain_table_row(reading, k);
        std::snprintf(line, sizeof line, "%-4s %-10s  %-24s  %-6s  %-3s  %-5s  %s\n", r.index.c_str(), r.idcode.c_str(),
                      r.manufacturer.c_str(), r.part.c_str(), r.version.c_str(), r.ir_length.c_str(), r.name.c_str());
        // a name-less line keeps no trailing blanks
        std::string text(line);
        while (text.size() > 1 && text[text.size() - 2] == ' ') text.erase(text.size() - 2, 1);
        out += text;
    }
    if (reading.fault != ChainFault::none) return out;
    out += std::to_string(reading.devices.size()) + (reading.devices.size() == 1 ? " device" : " devices") +
           ", instruction registers " + std::to_string(reading.ir_total) + " bits";
    if (reading.ir_ambiguous)
        out += "; IR lengths marked ? fit the capture in more than one way (no length known for the part)";
    out += "\n";
    return out;
}

}  // namespace tapsmith::jtag
