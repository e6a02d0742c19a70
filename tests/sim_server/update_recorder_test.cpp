// The server's recording: Updates with their bits, stays in Run-Test/Idle, entries into
// Test-Logic-Reset, by TMS and by TRST.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/memory_stream.hpp"
#include "update_recorder.hpp"

namespace tapsmith::sim {
namespace {

// Cycles written as text: '0'/'1' TMS with TDI 0, 'a'/'b' TMS 0/1 with TDI 1, 'T' TRST active,
// 't' TRST released.
void play(UpdateRecorder& recorder, const std::string& cycles) {
    for (const char c : cycles) {
        if (c == 'T' || c == 't') recorder.set_trst(c == 'T');
        else recorder.clock(c == '1' || c == 'b', c == 'a' || c == 'b');
    }
    recorder.finish();
}

TEST(UpdateRecorder, writes_each_update_stay_and_reset_as_one_line) {
    struct Case {
        const char* cycles;
        const char* lines;
    };
    const Case cases[] = {
        // Reset to Shift-DR, four bits 1,0,1,1 (the last leaves), Update, Run-Test/Idle.
        {"0100a0ab10", "DR 4 D\n"},
        // Instruction scan: Select-DR, Select-IR, Capture, Shift; 5 bits; stays 3 cycles in idle.
        {"01100aaa0b10000", "IR 5 17\nIDLE 3\n"},
        // Update without a shifted bit (Capture, Exit1, Update).
        {"010110", "DR 0\n"},
        // Pause in the middle of a scan: the bits of both halves make one line.
        {"0100a10010b10", "DR 3 5\n"},
        // Five TMS ones from idle: one RESET; more ones in Test-Logic-Reset add nothing.
        {"000011111111", "IDLE 3\nRESET\n"},
        // TRST from idle: the idle stay ends, then RESET; clocks while held count for nothing.
        {"000T0101t00", "IDLE 2\nRESET\nIDLE 1\n"},
        // TRST in Test-Logic-Reset already: no line.
        {"T1t", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        testing::MemoryStream recording;
        UpdateRecorder recorder(recording.file());
        play(recorder, c.cycles);
        EXPECT_EQ(recording.text(), c.lines);
    }
}

TEST(UpdateRecorder, writes_the_first_bit_shifted_as_the_lowest_of_the_hexadecimal_number) {
    testing::MemoryStream recording;
    UpdateRecorder recorder(recording.file());
    // Shift-DR, then 12 bits of A5F, its lowest bit first: 1,1,1,1, 1,0,1,0, 0,1,0,1.
    play(recorder, "0100aaaaa0a00a0b10");
    EXPECT_EQ(recording.text(), "DR 12 A5F\n");
}

}  // namespace
}  // namespace tapsmith::sim
