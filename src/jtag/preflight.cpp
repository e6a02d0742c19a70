// Finding a file's IDCODE check and comparing the chain with what the run expects.
#include "jtag/preflight.hpp"

#include <cstring>
#include <fstream>
#include <vector>

#include "jtag/idcode.hpp"

namespace tapsmith::jtag {

namespace {

// The words of a statement, with "(" and ")" as blanks: "SDR 32 TDI (0) TDO (1)" gives
// SDR, 32, TDI, 0, TDO, 1.
std::vector<std::string> words_of(const std::string& statement) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : statement) {
        if (std::strchr(" \t\r\n()", c) != nullptr) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::optional<std::uint32_t> hex32(const std::string& digits) {
    if (digits.empty() || digits.size() > 64) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        // digits beyond the low 32 bits must be 0
        if (digits.size() - i > 8) {
            if (d != 0) return std::nullopt;
            continue;
        }
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

void IdcodeCheckFinder::feed(std::string_view text) {
    for (const char c : text) {
        if (done_) return;
        if (heads_.take(c)) end_statement();
    }
}

void IdcodeCheckFinder::end_statement() {
    const std::vector<std::string> w = words_of(heads_.head());
    heads_.clear_head();
    if (w.empty()) return;
    if (w[0] == "SIR") {
        seen_sir_ = true;
        return;
    }
    if (w[0] != "SDR") return;
    std::optional<std::string> tdo, mask;
    for (std::size_t i = 2; i + 1 < w.size(); ++i) {
        if (w[i] == "TDO") tdo = w[i + 1];
        if (w[i] == "MASK") mask = w[i + 1];
    }
    if (!tdo) return;  // not compared: the search goes on
    done_ = true;
    if (!seen_sir_ || w.size() < 2 || w[1] != "32") return;
    const auto expected = hex32(*tdo);
    const auto m = mask ? hex32(*mask) : std::optional<std::uint32_t>(0xFFFFFFFF);
    if (!expected || !m || (*expected & *m & 1) == 0) return;
    check_ = IdcodeCheck{*expected, *m, heads_.line()};
}

std::optional<IdcodeCheck> find_idcode_check(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    IdcodeCheckFinder finder;
    char buffer[65536];
    while (file && !finder.done()) {
        file.read(buffer, sizeof buffer);
        finder.feed(std::string_view(buffer, static_cast<std::size_t>(file.gcount())));
    }
    return finder.check();
}

std::optional<std::string> preflight_problem(const ChainReading& reading, const ChainDescription* description,
                                             std::optional<std::size_t> target,
                                             const std::optional<IdcodeCheck>& check) {
    if (reading.fault != ChainFault::none) return "Chain fault: " + reading.fault_text;
    const std::size_t n = reading.devices.size();
    if (description != nullptr) {
        bool same = description->ir_lengths.size() == n;
        for (std::size_t k = 0; same && k < n; ++k)
            same = reading.devices[k].ir_length == description->ir_lengths[k] || reading.devices[k].ir_ambiguous;
        if (!same) {
            std::string found;
            for (const DetectedDevice& d : reading.devices)
                found += (found.empty() ? "" : ",") + std::to_string(d.ir_length);
            return "Preflight: the chain was given as " + chain_description_text(*description) + " (IR lengths), " +
                   "but " + std::to_string(n) + (n == 1 ? " device was" : " devices were") + " found with " +
                   found + "; nothing was played";
        }
    }
    if (!check) return std::nullopt;
    if (!target && n != 1) return std::nullopt;  // which device the file means is not known
    const std::size_t k = target.value_or(0);
    if (k >= n) return std::nullopt;
    const auto& found = reading.devices[k].idcode;
    if (found && ((*found ^ check->expected) & check->mask) == 0) return std::nullopt;
    return "Preflight: line " + std::to_string(check->line) + " of the file expects IDCODE " +
           describe_idcode(check->expected & check->mask) + " under mask " + idcode_hex(check->mask) + " at device " +
           std::to_string(k) + ", found " + (found ? describe_idcode(*found) : std::string("no IDCODE (BYPASS)")) +
           "; nothing was played";
}

}  // namespace tapsmith::jtag
