#include "stapl/compressed_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stapl_files.hpp"

namespace tapsmith::stapl {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tapsmith::testing::read_corpus_file;

constexpr std::size_t kNoLimit = 64u << 20;

// Writes a stream in the encoding: bits least significant first, six to a character.
class Encoder {
public:
    Encoder& bits(std::uint64_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) bits_.push_back((value >> i & 1) != 0);
        return *this;
    }
    Encoder& length(std::uint32_t bytes) { return bits(bytes, 32); }
    Encoder& literal(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        return bits(0, 1).bits(a, 8).bits(b, 8).bits(c, 8);
    }
    Encoder& copy(std::uint32_t offset, unsigned offset_bits, std::uint8_t count) {
        return bits(1, 1).bits(offset, offset_bits).bits(count, 8);
    }
    std::string text() const {
        static constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_@";
        std::string out;
        for (std::size_t i = 0; i < bits_.size(); i += 6) {
            unsigned v = 0;
            for (unsigned b = 0; b < 6 && i + b < bits_.size(); ++b) v |= (bits_[i + b] ? 1u : 0u) << b;
            out += digits[v];
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

struct Decoded {
    bool ok;
    Bytes bytes;
    std::string error;
};

Decoded decode(std::string_view text, bool cap_lifted = false, std::size_t max_bytes = kNoLimit) {
    Decoded d{false, {}, {}};
    d.ok = decode_compressed(text, cap_lifted, max_bytes, d.bytes, d.error);
    return d;
}

TEST(CompressedArray, decodes_hand_made_streams) {
    struct Case {
        const char* what;
        std::string text;
        Bytes expected;
    };
    const Case cases[] = {
        {"empty array", Encoder().length(0).text(), {}},
        {"one literal triple", Encoder().length(3).literal(0x12, 0x34, 0xFE).text(), {0x12, 0x34, 0xFE}},
        // The last triple runs past the length: its extra bytes are dropped.
        {"literal past the length", Encoder().length(4).literal(1, 2, 3).literal(4, 5, 6).text(), {1, 2, 3, 4}},
        // Three bytes made: the offset takes two bits; a copy of 2 from 3 back.
        {"back-reference", Encoder().length(5).literal(7, 8, 9).copy(3, 2, 2).text(), {7, 8, 9, 7, 8}},
        // A copy longer than its offset repeats what it has just made.
        {"overlapping copy", Encoder().length(9).literal(1, 2, 3).copy(1, 2, 6).text(), {1, 2, 3, 3, 3, 3, 3, 3, 3}},
        {"overlapping by two", Encoder().length(8).literal(1, 2, 3).copy(2, 2, 5).text(), {1, 2, 3, 2, 3, 2, 3, 2}},
        // The offset width follows the bytes made: 3 made -> 2 bits, 6 made -> 3 bits.
        {"width grows",
         Encoder().length(10).literal(1, 2, 3).copy(3, 2, 3).copy(6, 3, 4).text(),
         {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {"copy past the length", Encoder().length(5).literal(1, 2, 3).copy(1, 2, 200).text(), {1, 2, 3, 3, 3}},
        {"zero-length copy",
         Encoder().length(6).literal(1, 2, 3).copy(3, 2, 0).literal(4, 5, 6).text(),
         {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.text);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.bytes, c.expected);
    }
}

TEST(CompressedArray, skips_blanks_and_line_ends_and_stops_at_the_semicolon) {
    const std::string plain = Encoder().length(6).literal(0xA5, 0x5A, 0xFF).copy(3, 2, 3).text();
    std::string spread;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        spread += plain[i];
        spread += i % 3 == 0 ? "\r\n\t" : i % 3 == 1 ? " " : "";
    }
    const Bytes expected{0xA5, 0x5A, 0xFF, 0xA5, 0x5A, 0xFF};
    for (const std::string& text : {plain, spread, "\n  " + spread + "  \r\n", plain + ";", plain + " ;\n"}) {
        SCOPED_TRACE(text);
        const Decoded d = decode(text);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.bytes, expected);
    }
}

// 2,731 literal triples make 8,193 bytes; the next back-reference then takes 13 offset bits in
// STAPL (the window stops at 8191) and 14 with the cap lifted.
TEST(CompressedArray, caps_the_offset_width_at_8191_unless_lifted) {
    auto stream = [](unsigned offset_bits) {
        Encoder e;
        e.length(8193 + 4 + 3);
        for (unsigned i = 0; i < 2731; ++i)
            e.literal(static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(3 * i + 1),
                      static_cast<std::uint8_t>(3 * i + 2));
        // 8191 back from 8193 is byte 2.
        return e.copy(8191, offset_bits, 4).literal(0xAA, 0xBB, 0xCC).text();
    };
    Bytes head;
    for (unsigned i = 0; i < 8193; ++i) head.push_back(static_cast<std::uint8_t>(i));
    Bytes expected = head;
    for (std::uint8_t b : {2, 3, 4, 5, 0xAA, 0xBB, 0xCC}) expected.push_back(b);

    const Decoded stapl = decode(stream(13), false);
    ASSERT_TRUE(stapl.ok) << stapl.error;
    EXPECT_EQ(stapl.bytes, expected);
    const Decoded jam1 = decode(stream(14), true);
    ASSERT_TRUE(jam1.ok) << jam1.error;
    EXPECT_EQ(jam1.bytes, expected);
    // Read with the other width, each stream goes wrong.
    const Decoded crossed = decode(stream(13), true);
    EXPECT_FALSE(crossed.ok && crossed.bytes == expected);
    const Decoded crossed2 = decode(stream(14), false);
    EXPECT_FALSE(crossed2.ok && crossed2.bytes == expected);
}

TEST(CompressedArray, refuses_what_it_cannot_decode) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t max_bytes;
        std::string_view error_part;
    };
    const std::string three = Encoder().length(3).literal(1, 2, 3).text();
    const Case cases[] = {
        {"length over the limit", Encoder().length(1001).literal(1, 2, 3).text(), 1000, "over the limit"},
        {"length far over the limit", Encoder().length(0xFFFFFFFF).text(), kNoLimit, "over the limit"},
        {"bad character", three.substr(0, 3) + "!" + three.substr(3), kNoLimit, "'!'"},
        // Past the end of the stream, up to the statement's end, only the encoding may stand.
        {"apostrophe after the stream", three + "  0 '", kNoLimit, "'''"},
        {"bad character long after the stream", three + std::string(40, '0') + "-", kNoLimit, "'-'"},
        {"control byte", std::string("00\x01") + "000", kNoLimit, "byte 1"},
        {"high byte", three.substr(0, 2) + "\xC3" + three.substr(2), kNoLimit, "byte 195"},
        {"text ends in the length", "0000", kNoLimit, "before its length"},
        {"empty text", "", kNoLimit, "before its length"},
        {"text ends in a literal", Encoder().length(3).bits(0, 1).bits(0x55, 8).text(), kNoLimit, "0 of its 3 bytes"},
        {"text ends between tokens", Encoder().length(6).literal(1, 2, 3).text(), kNoLimit, "3 of its 6 bytes"},
        {"text ends in a back-reference", Encoder().length(6).literal(1, 2, 3).bits(1, 1).bits(3, 2).text(), kNoLimit,
         "3 of its 6 bytes"},
        {"semicolon cuts the stream", three.substr(0, 6) + ";" + three.substr(6), kNoLimit, "of its 3 bytes"},
        {"back-reference first of all", Encoder().length(3).bits(1, 1).bits(0, 8).literal(1, 2, 3).text(), kNoLimit,
         "before the start"},
        // Four bytes made: three offset bits, so 5 to 7 reach before the start.
        {"back-reference past the start", Encoder().length(9).literal(1, 2, 3).copy(1, 2, 1).copy(5, 3, 2).text(),
         kNoLimit, "a back-reference of 5 bytes at byte 4"},
        {"back-reference of zero", Encoder().length(9).literal(1, 2, 3).copy(0, 2, 2).text(), kNoLimit,
         "before the start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(c.text, false, c.max_bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_NE(d.error.find(c.error_part), std::string::npos) << d.error;
    }
}

TEST(CompressedArray, reuses_the_output_storage) {
    std::vector<std::uint8_t> out;
    out.reserve(64);
    const std::uint8_t* storage = out.data();
    std::string error;
    ASSERT_TRUE(decode_compressed(Encoder().length(9).literal(1, 2, 3).copy(3, 2, 6).text(), false, 64, out, error));
    EXPECT_EQ(out.data(), storage);
    ASSERT_TRUE(decode_compressed(Encoder().length(3).literal(4, 5, 6).text(), false, 64, out, error));
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(out, (Bytes{4, 5, 6}));
}

// ---- The corpus ------------------------------------------------------------------------

struct CorpusArray {
    std::string name;
    std::size_t bits;
    std::string_view text;
};

// Every `BOOLEAN name[size] = @...;` and `... = ACA ...;` declaration of a file.
std::vector<CorpusArray> compressed_arrays(std::string_view file) {
    std::vector<CorpusArray> found;
    for (std::size_t at = file.find("BOOLEAN"); at != std::string_view::npos; at = file.find("BOOLEAN", at + 1)) {
        const std::size_t end = file.find(';', at);
        const std::string_view decl = file.substr(at, end - at);
        const std::size_t open = decl.find('['), close = decl.find(']'), eq = decl.find('=');
        if (open == std::string_view::npos || close == std::string_view::npos || eq == std::string_view::npos ||
            close > eq)
            continue;
        std::size_t value = decl.find_first_not_of(" \t\r\n", eq + 1);
        if (value == std::string_view::npos) continue;
        if (decl[value] == '@') {
            ++value;
        } else if (decl.substr(value, 4) == "ACA " || decl.substr(value, 4) == "ACA\r" ||
                   decl.substr(value, 4) == "ACA\n") {
            value += 3;
        } else {
            continue;
        }
        const std::string name(decl.substr(8, open - 8));
        found.push_back({name, std::stoul(std::string(decl.substr(open + 1, close - open - 1))),
                         file.substr(at + value, end + 1 - at - value)});
    }
    return found;
}

TEST(CompressedArrayCorpus, every_array_decodes_to_its_declared_length) {
    struct Case {
        const char* file;
        bool cap_lifted;
        std::size_t arrays;
    };
    const Case cases[] = {
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", false, 1},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam", false, 6},
        {"CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp", false, 1},
        {"NVIDIA__jam-player__3256a.jam", true, 1},
        {"NVIDIA__jam-player__7128s.jam", true, 2},
    };
    std::vector<std::uint8_t> out;
    std::string error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = read_corpus_file(std::string("jam/") + c.file);
        ASSERT_FALSE(file.empty());
        const auto arrays = compressed_arrays(file);
        ASSERT_EQ(arrays.size(), c.arrays);
        for (const auto& a : arrays) {
            SCOPED_TRACE(a.name);
            ASSERT_TRUE(decode_compressed(a.text, c.cap_lifted, kNoLimit, out, error)) << error;
            EXPECT_EQ(out.size(), (a.bits + 7) / 8);
        }
    }
}

// The Jam 1.x arrays that grow well past 8 KiB go wrong when read with the STAPL window.
TEST(CompressedArrayCorpus, jam1_arrays_need_the_cap_lifted) {
    struct Case {
        const char* file;
        const char* array;
    };
    const Case cases[] = {
        {"NVIDIA__jam-player__7128s.jam", "A21"},
        {"NVIDIA__jam-player__3256a.jam", "PROGBITS"},
    };
    std::vector<std::uint8_t> lifted, capped;
    std::string error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.array);
        const std::string file = read_corpus_file(std::string("jam/") + c.file);
        const auto arrays = compressed_arrays(file);
        const auto a =
            std::find_if(arrays.begin(), arrays.end(), [&](const CorpusArray& x) { return x.name == c.array; });
        ASSERT_NE(a, arrays.end());
        ASSERT_TRUE(decode_compressed(a->text, true, kNoLimit, lifted, error)) << error;
        const bool ok = decode_compressed(a->text, false, kNoLimit, capped, error);
        EXPECT_FALSE(ok && capped == lifted);
    }
}

// The TDI of the one long SDR of the SVF of the same design, element k in bit k mod 8 of byte
// k div 8: the last hex digit holds elements 0 to 3.
std::vector<std::uint8_t> long_sdr_data(std::string_view svf, std::size_t bits) {
    const std::string head = "SDR " + std::to_string(bits) + " TDI (";
    const std::size_t from = svf.find(head);
    if (from == std::string_view::npos) return {};
    const std::size_t close = svf.find(')', from);
    std::string hex;
    for (char c : svf.substr(from + head.size(), close - from - head.size()))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    std::vector<std::uint8_t> bytes((bits + 7) / 8, 0);
    for (std::size_t d = 0; d < hex.size() && d / 2 < bytes.size(); ++d) {
        const unsigned v = static_cast<unsigned>(std::stoul(std::string(1, hex[hex.size() - 1 - d]), nullptr, 16));
        bytes[d / 2] |= static_cast<std::uint8_t>(v << (4 * (d % 2)));
    }
    return bytes;
}

TEST(CompressedArrayCorpus, the_configuration_array_is_the_data_of_the_svf_of_the_same_design) {
    const std::string jam = read_corpus_file("jam/softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam");
    const std::string svf = read_corpus_file("svf/softerhardware__Hermes-Lite2__hl2b5up_15cesof.svf");
    const auto arrays = compressed_arrays(jam);
    ASSERT_EQ(arrays.size(), 1u);
    ASSERT_EQ(arrays[0].bits, 4087056u);
    std::vector<std::uint8_t> decoded;
    std::string error;
    ASSERT_TRUE(decode_compressed(arrays[0].text, false, kNoLimit, decoded, error)) << error;
    const auto sdr = long_sdr_data(svf, 4087056);
    ASSERT_EQ(sdr.size(), 510882u);
    ASSERT_EQ(decoded.size(), sdr.size());
    // The four bytes that are shifted last (the highest elements) differ: FF in the JAM file, 00
    // in the SVF; every other byte is the same.
    const std::size_t body = sdr.size() - 4;
    std::size_t first_difference = body;
    for (std::size_t i = 0; i < body; ++i) {
        if (decoded[i] != sdr[i]) {
            first_difference = i;
            break;
        }
    }
    EXPECT_EQ(first_difference, body);
    for (std::size_t i = body; i < sdr.size(); ++i) {
        EXPECT_EQ(decoded[i], 0xFF) << i;
        EXPECT_EQ(sdr[i], 0x00) << i;
    }
    // Not a trivially uniform array: the data holds both values.
    EXPECT_NE(std::count(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(body), 0x00), 0);
    EXPECT_NE(std::count(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(body), 0xFF), 0);
}

}  // namespace
}  // namespace tapsmith::stapl
