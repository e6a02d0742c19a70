// Fixed buffers at and past their ends: the hex digit buffer, and the source buffer under a LOOP
// whose block starts on either side of a refill. What does not fit is refused or re-read; the
// statements after it stay in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player_fixture.hpp"

namespace tapsmith::testing {
namespace {

using Lines = std::vector<std::string>;

class BufferBounds : public PlayerFixture {
protected:
    int times_run(const std::string& keyword) const {
        int n = 0;
        for (const auto& line : host.report)
            if (line.find(keyword + " ") != std::string::npos && line.find("UNKNOWN COMMAND") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(BufferBounds, hex_digits_up_to_the_buffer_are_read_and_one_more_is_refused_in_step) {
    // 522,242 digits fill the data vector (261,121 bytes); the digit buffer holds 522,244
    const std::uint32_t capacity = jtag::hex_digit_capacity;
    struct Case {
        std::uint32_t digits;
        bool accepted;
    };
    const Case cases[] = {
        {2 * jtag::data_vector_capacity, true},
        {2 * jtag::data_vector_capacity + 1, false},  // one byte more than the vector
        {capacity, false},                            // the digit buffer full
        {capacity + 1, false},                        // one digit more than it holds
        {4 * capacity, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        host.report.clear();
        write_program("SDR 8 TDI (5A);\nSDR 2088960 TDI (" + std::string(c.digits, '1') + ");\nFOO;\n");
        syntax_pass();
        Lines expected;
        if (!c.accepted) expected.push_back("Line   2  SDR       SCAN DATA too long");
        expected.push_back("Line   3  FOO       UNKNOWN COMMAND or KEYWORD");
        EXPECT_EQ(error_lines(), expected);
        // a refused value leaves the vector as it was
        EXPECT_EQ(player->records().sdr.tdi[0], c.accepted ? 0x11 : 0x5A);
        EXPECT_EQ(player->records().sdr.tdi[jtag::data_vector_capacity - 1], c.accepted ? 0x11 : 0x00);
    }
}

TEST_F(BufferBounds, a_loop_block_on_either_side_of_a_source_refill_runs_its_count) {
    const std::size_t buffer = svf::SourceFile::buffer_size;
    // the block starts just before, at and just after the first byte of the second buffer, and
    // the END_LOOP that seeks back stands in the second or third buffer
    for (const std::size_t start : {buffer - 1, buffer, buffer + 1}) {
        for (const std::size_t block_length : {std::size_t{10}, buffer + 100}) {
            SCOPED_TRACE(std::to_string(start) + " " + std::to_string(block_length));
            const std::string loop_line = "LOOP 3\n";
            std::string program(start - loop_line.size(), ' ');
            program += loop_line;
            program += "MARK\n";
            program += std::string(block_length, ' ') + "\n";
            program += "END_LOOP\nLAST\n";
            ASSERT_EQ(program.find("MARK"), start);
            host.report.clear();
            write_program(program);
            syntax_pass();
            EXPECT_EQ(times_run("MARK"), 3);
            EXPECT_EQ(times_run("LAST"), 1);
        }
    }
}

}  // namespace
}  // namespace tapsmith::testing
