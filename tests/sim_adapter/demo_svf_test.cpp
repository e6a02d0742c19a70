// examples/demo.svf against the simulated adapter's default chain, played by a small runner of
// its own that drives the adapter directly (the statements of the demo, nothing more).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::sim {
namespace {

using Bits = std::vector<std::uint8_t>;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The statements of an SVF text as lists of words, each parenthesised value one word.
std::vector<std::vector<std::string>> statements(const std::string& text) {
    std::vector<std::vector<std::string>> result(1);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '!' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == ';') {
            result.emplace_back();
            ++i;
        } else if (c == '(') {
            const auto close = text.find(')', i);
            std::string value;
            for (std::size_t k = i + 1; k < close; ++k)
                if (std::isxdigit(static_cast<unsigned char>(text[k])) != 0) value += text[k];
            result.back().push_back("(" + value + ")");
            i = close + 1;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else {
            std::string word;
            while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])) != 0) word += text[i++];
            if (word.empty()) ++i;
            else result.back().push_back(word);
        }
    }
    if (result.back().empty()) result.pop_back();
    return result;
}

Bits hex_bits(const std::string& value, std::uint32_t length) {
    Bits b((length + 7) / 8 + 1, 0);
    const std::string digits = value.substr(1, value.size() - 2);
    for (std::size_t n = 0; n < digits.size() && n / 2 < b.size(); ++n) {
        const char d = digits[digits.size() - 1 - n];
        const int v = std::isdigit(static_cast<unsigned char>(d)) != 0 ? d - '0' : std::toupper(d) - 'A' + 10;
        b[n / 2] = static_cast<std::uint8_t>(b[n / 2] | v << (n % 2 * 4));
    }
    return b;
}

struct Scan {
    std::uint32_t length = 0;
    Bits tdi, tdo, mask, captured;
    bool compare = false;
};

// Plays the statements through the adapter; returns the numbers of the statements whose
// captured bits differed from TDO under MASK.
std::vector<std::size_t> play(const std::string& text, jtag_io::Adapter& adapter) {
    testing::FakeClock clock;
    jtag::ScanEngine engine(adapter, clock);
    const std::map<std::string, std::uint8_t> states = {{"RESET", 0}, {"IDLE", 1}, {"DRPAUSE", 2}, {"IRPAUSE", 3}};
    std::map<std::string, Scan> frames;  // HIR, HDR, TIR, TDR
    std::uint8_t end_ir = 1;
    std::uint8_t end_dr = 1;
    std::vector<std::size_t> failed;
    const auto all = statements(text);
    for (std::size_t n = 0; n < all.size(); ++n) {
        const auto& s = all[n];
        const std::string& key = s[0];
        if (key == "TRST") {
            adapter.adapter_trst(s.at(1) == "ON" ? 1 : 0);
        } else if (key == "ENDIR" || key == "ENDDR") {
            (key == "ENDIR" ? end_ir : end_dr) = states.at(s.at(1));
        } else if (key == "STATE") {
            for (std::size_t k = 1; k < s.size(); ++k) adapter.adapter_state_move(states.at(s[k]));
        } else if (key == "RUNTEST") {
            std::uint32_t count = std::stoul(s.at(1));
            adapter.adapter_state_move(1);
            do {
                const std::uint32_t piece = count > 1501 ? 1501 : count;
                adapter.adapter_scan_only(static_cast<std::uint16_t>(piece), nullptr, nullptr);
                count -= piece;
            } while (count > 0);
            adapter.adapter_state_move(1);
        } else {
            Scan scan;
            scan.length = static_cast<std::uint32_t>(std::stoul(s.at(1)));
            scan.tdi = Bits((scan.length + 7) / 8 + 1, 0);
            scan.captured = scan.tdi;
            for (std::size_t k = 2; k + 1 < s.size(); k += 2) {
                if (s[k] == "TDI") scan.tdi = hex_bits(s[k + 1], scan.length);
                if (s[k] == "TDO") scan.tdo = hex_bits(s[k + 1], scan.length);
                if (s[k] == "MASK") scan.mask = hex_bits(s[k + 1], scan.length);
            }
            scan.compare = !scan.tdo.empty() && !scan.mask.empty();
            if (key != "SIR" && key != "SDR") {
                frames[key] = scan;
                continue;
            }
            const bool ir = key == "SIR";
            Scan& head = frames[ir ? "HIR" : "HDR"];
            Scan& tail = frames[ir ? "TIR" : "TDR"];
            engine.adapter_scan(ir ? 0 : 1, static_cast<std::uint16_t>(head.length),
                                head.length > 0 ? head.tdi.data() : nullptr, nullptr, scan.length, scan.tdi.data(),
                                scan.captured.data(), static_cast<std::uint16_t>(tail.length),
                                tail.length > 0 ? tail.tdi.data() : nullptr, nullptr, ir ? end_ir : end_dr);
            if (scan.compare)
                for (std::size_t b = 0; b < (scan.length + 7) / 8; ++b)
                    if (((scan.captured[b] ^ scan.tdo[b]) & scan.mask[b]) != 0) {
                        failed.push_back(n);
                        break;
                    }
        }
    }
    return failed;
}

class DemoSvf : public ::testing::Test {
protected:
    DemoSvf() { host.opts.device = run::Device::Corvex; }
    testing::SimEnvironment sim;
    testing::RecordingHost host;
    jtag_io::FolderDriverLoader loader{TAPSMITH_BIN_DIR};
    jtag_io::Adapter adapter{host, host, loader};
    const std::string demo = read_file(TAPSMITH_SOURCE_DIR "/examples/demo.svf");
};

TEST_F(DemoSvf, reads_the_idcodes_erases_programs_and_verifies_the_memory_device) {
    ASSERT_FALSE(demo.empty());
    EXPECT_EQ(play(demo, adapter), std::vector<std::size_t>{});
    EXPECT_TRUE(host.messages.empty());
    const auto calls = sim.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "scan_only count=1501"), 13);
}

TEST_F(DemoSvf, without_its_erase_the_blank_check_and_the_verification_fail) {
    std::string no_erase = demo;
    const auto erase = no_erase.find("SIR 8 TDI (05);");
    ASSERT_NE(erase, std::string::npos);
    no_erase.erase(erase, 15);
    EXPECT_EQ(play(no_erase, adapter).size(), 4u + 16u);
}

}  // namespace
}  // namespace tapsmith::sim
