// The bit vectors Tapsmith and its driver libraries share: reading, storing and copying bits
// without touching the bits beside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jtag_io/bit_vector.hpp"

namespace tapsmith::jtag_vocabulary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bits of `bytes` in cycle order, bit 0 of byte 0 first.
std::string text_of(const Bytes& bytes) {
    std::string text;
    for (std::uint64_t i = 0; i < bytes.size() * 8; ++i) text += bit_at(bytes.data(), i) ? '1' : '0';
    return text;
}

TEST(BitVector, bits_are_read_from_bit_0_of_byte_0_on) {
    EXPECT_EQ(text_of({0x01, 0x80}), "1000000000000001");
    EXPECT_EQ(text_of({0xa5}), "10100101");
}

TEST(BitVector, a_stored_bit_leaves_the_rest_of_its_byte_alone) {
    struct Case {
        Bytes before;
        std::uint64_t index;
        bool value;
        std::string after;
    } cases[] = {
        {{0x00, 0x00}, 0, true, "1000000000000000"},
        {{0xff, 0xff}, 9, false, "1111111110111111"},
        {{0x00, 0x00}, 15, true, "0000000000000001"},
        {{0x5a}, 3, true, "01011010"},   // already set
        {{0x5a}, 2, false, "01011010"},  // already clear
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.after);
        put_bit(c.before.data(), c.index, c.value);
        EXPECT_EQ(text_of(c.before), c.after);
    }
}

TEST(BitVector, copied_bits_land_where_asked_and_nothing_else_changes) {
    const Bytes source = {0b1100'1010, 0b0101'1110, 0b1111'0000};
    struct Case {
        const char* name;
        std::uint64_t at;
        std::uint64_t from;
        std::uint64_t count;
        std::string after;  // the target, all ones before, as bits in cycle order
    } cases[] = {
        {"nothing", 0, 0, 0, "111111111111111111111111"},
        {"whole bytes", 8, 0, 16, "111111110101001101111010"},
        {"whole bytes and a tail", 0, 8, 11, "011110100001111111111111"},
        {"from an odd bit", 0, 3, 5, "100111111111111111111111"},
        {"to an odd bit", 5, 0, 6, "111110101001111111111111"},
        {"both odd, across bytes", 7, 1, 12, "111111110100110111111111"},
        {"one bit", 23, 1, 1, "111111111111111111111111"},
        {"one clear bit", 22, 0, 1, "111111111111111111111101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes target(3, 0xff);
        copy_bits(target.data(), c.at, source.data(), c.from, c.count);
        EXPECT_EQ(text_of(target), c.after);
    }
}

}  // namespace
}  // namespace tapsmith::jtag_vocabulary
