#include "stapl/compressed_array.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tapsmith::stapl {
namespace {

constexpr std::uint8_t kSkip = 0xFE;  // blank or line end
constexpr std::uint8_t kEnd = 0xFD;   // the statement's `;`
constexpr std::uint8_t kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kBad;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 36);
    t['_'] = 62;
    t['@'] = 63;
    for (char c : {' ', '\t', '\r', '\n', '\f', '\v'}) t[static_cast<unsigned char>(c)] = kSkip;
    t[';'] = kEnd;
    return t;
}
constexpr std::array<std::uint8_t, 256> kValue = make_table();

// The largest back-reference offset a STAPL file can need.
constexpr std::uint32_t kWindowCap = 8191;

// Bits come from a 64-bit accumulator refilled six at a time, so that a token costs a shift and
// a mask per field.
class BitReader {
public:
    explicit BitReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // Tops the accumulator up to at least `want` bits (at most 58) when the text has them.
    // Returns false on a character outside the encoding, leaving `bad_` at it.
    bool fill(unsigned want) {
        // Four characters at a time while they are all of the encoding (no blank, end or fault
        // among them), then one at a time.
        while (count_ < want && count_ <= 64 - 24 && end_ - p_ >= 4) {
            const std::uint64_t v0 = kValue[static_cast<unsigned char>(p_[0])];
            const std::uint64_t v1 = kValue[static_cast<unsigned char>(p_[1])];
            const std::uint64_t v2 = kValue[static_cast<unsigned char>(p_[2])];
            const std::uint64_t v3 = kValue[static_cast<unsigned char>(p_[3])];
            if ((v0 | v1 | v2 | v3) >= 64) break;
            acc_ |= (v0 | v1 << 6 | v2 << 12 | v3 << 18) << count_;
            count_ += 24;
            p_ += 4;
        }
        while (count_ < want && p_ != end_) {
            const std::uint8_t v = kValue[static_cast<unsigned char>(*p_)];
            if (v < 64) {
                acc_ |= static_cast<std::uint64_t>(v) << count_;
                count_ += 6;
            } else if (v == kEnd) {
                end_ = p_;
                break;
            } else if (v == kBad) {
                bad_ = p_;
                return false;
            }
            ++p_;
        }
        return true;
    }
    unsigned count() const { return count_; }
    std::uint32_t take(unsigned n) {
        const auto v = static_cast<std::uint32_t>(acc_ & ((std::uint64_t{1} << n) - 1));
        acc_ >>= n;
        count_ -= n;
        return v;
    }
    const char* bad() const { return bad_; }
    // Reads the rest of the text for a character outside the encoding.
    bool rest_is_clean() {
        for (; p_ != end_; ++p_) {
            const std::uint8_t v = kValue[static_cast<unsigned char>(*p_)];
            if (v == kEnd) break;
            if (v == kBad) {
                bad_ = p_;
                return false;
            }
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
    const char* bad_ = nullptr;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
};

std::string bad_character(const char* at, std::string_view text) {
    const auto c = static_cast<unsigned char>(*at);
    std::string what =
        c >= 0x21 && c < 0x7F ? std::string("'") + static_cast<char>(c) + "'" : "byte " + std::to_string(c);
    return "compressed array: " + what + " at character " +
           std::to_string(static_cast<std::size_t>(at - text.data()) + 1) + " is not part of the encoding";
}

}  // namespace

bool decode_compressed(std::string_view text, bool cap_lifted, std::size_t max_bytes, std::vector<std::uint8_t>& out,
                       std::string& error) {
    BitReader in(text);
    if (!in.fill(32)) {
        error = bad_character(in.bad(), text);
        return false;
    }
    if (in.count() < 32) {
        error = "compressed array: the text ends before its length";
        return false;
    }
    const std::uint32_t length = in.take(32);
    if (length > max_bytes) {
        error = "compressed array: its length of " + std::to_string(length) + " bytes is over the limit of " +
                std::to_string(max_bytes) + " bytes";
        return false;
    }
    out.resize(length);
    std::uint8_t* const data = out.data();
    std::size_t made = 0;
    // A token is at most 1 + 24 bits (a literal) or 1 + 32 + 8 (a back-reference: the length
    // is 32 bits, so even with the cap lifted an offset needs at most 32); 58 bits hold either.
    while (made < length) {
        if (!in.fill(58)) {
            error = bad_character(in.bad(), text);
            return false;
        }
        if (in.count() < 1) break;
        if (in.take(1) == 0) {
            if (in.count() < 24) break;
            const std::uint32_t triple = in.take(24);
            if (length - made >= 3) {
                data[made] = static_cast<std::uint8_t>(triple);
                data[made + 1] = static_cast<std::uint8_t>(triple >> 8);
                data[made + 2] = static_cast<std::uint8_t>(triple >> 16);
                made += 3;
                continue;
            }
            const std::size_t n = length - made;
            for (std::size_t i = 0; i < n; ++i) data[made + i] = static_cast<std::uint8_t>(triple >> (8 * i));
            made += n;
            continue;
        }
        const auto reach = static_cast<std::uint32_t>(cap_lifted ? made : std::min<std::size_t>(made, kWindowCap));
        const auto width = static_cast<unsigned>(std::bit_width(reach));
        if (in.count() < width + 8) break;
        const std::uint32_t offset = in.take(width);
        const std::uint32_t count = in.take(8);
        if (offset == 0 || offset > made) {
            error = "compressed array: a back-reference of " + std::to_string(offset) + " bytes at byte " +
                    std::to_string(made) + " reaches before the start";
            return false;
        }
        const std::size_t n = std::min<std::size_t>(count, length - made);
        const std::uint8_t* from = data + (made - offset);
        std::uint8_t* to = data + made;
        if (offset >= n) {
            std::memcpy(to, from, n);
        } else {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];  // overlapping: repeats the last bytes
        }
        made += n;
    }
    if (made < length) {
        error = "compressed array: the text ends after " + std::to_string(made) + " of its " + std::to_string(length) +
                " bytes";
        return false;
    }
    if (!in.rest_is_clean()) {
        error = bad_character(in.bad(), text);
        return false;
    }
    return true;
}

}  // namespace tapsmith::stapl
