// Fuzz target: the compressed array decoder and the file checks of the JAM/STAPL runner. The
// first byte chooses the offset window (bit 0: lifted, as in Jam 1.x files); the rest is the
// text. Whatever the decoder accepts must agree with a plain bit-at-a-time reading of the
// encoding, and whatever it refuses that reading must refuse too.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "stapl/compressed_array.hpp"
#include "stapl/file_crc.hpp"

namespace {

constexpr std::size_t kMaxBytes = 1u << 20;

// The encoding read one bit at a time, as its description has it.
bool reference_decode(std::string_view text, bool cap_lifted, std::vector<std::uint8_t>& out) {
    std::vector<bool> bits;
    for (const char ch : text) {
        int v = -1;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'A' && ch <= 'Z') v = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 36;
        else if (ch == '_') v = 62;
        else if (ch == '@') v = 63;
        else if (ch == ';') break;
        else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v') continue;
        else return false;
        for (int b = 0; b < 6; ++b) bits.push_back((v >> b & 1) != 0);
    }
    std::size_t at = 0;
    bool short_read = false;
    auto read = [&](unsigned n) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (at >= bits.size()) {
                short_read = true;
                return std::uint64_t{0};
            }
            if (bits[at++]) v |= std::uint64_t{1} << i;
        }
        return v;
    };
    const auto length = static_cast<std::size_t>(read(32));
    if (short_read || length > kMaxBytes) return false;
    out.clear();
    while (out.size() < length) {
        if (read(1) == 0) {
            for (int i = 0; i < 3; ++i) {
                const auto b = static_cast<std::uint8_t>(read(8));
                if (short_read) return false;
                if (out.size() < length) out.push_back(b);
            }
        } else {
            const std::size_t reach = cap_lifted ? out.size() : std::min<std::size_t>(out.size(), 8191);
            const auto offset = static_cast<std::size_t>(read(static_cast<unsigned>(std::bit_width(reach))));
            const auto count = static_cast<std::size_t>(read(8));
            if (short_read || offset == 0 || offset > out.size()) return false;
            for (std::size_t i = 0; i < count && out.size() < length; ++i) out.push_back(out[out.size() - offset]);
        }
        if (short_read) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool cap_lifted = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    static std::vector<std::uint8_t> out;
    static std::vector<std::uint8_t> expected;
    std::string error;
    const bool ok = tapsmith::stapl::decode_compressed(text, cap_lifted, kMaxBytes, out, error);
    const bool reference_ok = reference_decode(text, cap_lifted, expected);
    if (ok != reference_ok) std::abort();
    if (ok && out != expected) std::abort();
    if (!ok && error.empty()) std::abort();

    const auto check = tapsmith::stapl::check_file_crc(text);
    if (check.present) {
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (check.line == 0 || check.line > lines) std::abort();
    }
    (void)tapsmith::stapl::dialect_of(text);
    (void)tapsmith::stapl::looks_compiled(text);
    return 0;
}
