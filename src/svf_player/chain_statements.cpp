// The statements of an SVF file that matter before it is played: its own header or trailer,
// its IDCODE check.
#include "svf_player/chain_statements.hpp"

#include <cstring>
#include <vector>

#include "platform/files.hpp"

namespace tapsmith::svf {

namespace {

// Feeds the regular file `path` to `take` a buffer at a time while it asks for more. Nothing for
// a file that cannot be opened or is no regular file (a FIFO, a device): the player refuses it.
template <typename Take>
void feed_file(const std::string& path, Take take) {
    std::string problem;
    const int fd = platform::open_regular_file(path, platform::OpenFor::Reading, problem);
    if (fd < 0) return;
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const std::int64_t got = platform::read_file(fd, buffer.data(), buffer.size());
        if (got <= 0 || !take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) break;
    }
    platform::close_file(fd);
}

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
    check_ = jtag::IdcodeCheck{*expected, *m, heads_.line()};
}

std::optional<jtag::IdcodeCheck> find_idcode_check(const std::string& path) {
    IdcodeCheckFinder finder;
    feed_file(path, [&](std::string_view text) {
        finder.feed(text);
        return !finder.done();
    });
    return finder.check();
}

void OwnPaddingFinder::feed(std::string_view text) {
    for (const char c : text) {
        if (found_) return;
        if (heads_.take(c)) end_statement();
    }
}

void OwnPaddingFinder::end_statement() {
    const std::string& statement = heads_.head();
    std::string words[2];
    std::size_t w = 0;
    for (std::size_t i = 0; i < statement.size() && w < 2;) {
        while (i < statement.size() && std::strchr(" \t\r\n", statement[i]) != nullptr) ++i;
        const std::size_t start = i;
        while (i < statement.size() && std::strchr(" \t\r\n", statement[i]) == nullptr) ++i;
        if (i > start) words[w++] = statement.substr(start, i - start);
    }
    heads_.clear_head();
    for (char& c : words[0]) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (words[0] != "HIR" && words[0] != "HDR" && words[0] != "TIR" && words[0] != "TDR") return;
    if (words[1].find_first_not_of('0') == std::string::npos) return;
    found_ = words[0] + " " + words[1] + " (line " + std::to_string(heads_.line()) + ")";
}

std::optional<std::string> OwnPaddingFinder::found() { return found_; }

std::optional<std::string> find_own_padding(const std::string& path) {
    OwnPaddingFinder finder;
    feed_file(path, [&](std::string_view text) {
        finder.feed(text);
        return !finder.found();
    });
    return finder.found();
}

std::optional<std::string> why_not_aimed(const std::string& path, std::size_t device) {
    const auto own = find_own_padding(path);
    if (!own) return std::nullopt;
    return path + " sets its own " + *own + " while chain device " + std::to_string(device) +
           " is chosen: the tool fills HIR, HDR, TIR and TDR itself, so nothing was played; play the file "
           "without a chain device, or remove them";
}

}  // namespace tapsmith::svf
