// The library's own text on a lost link is read no further than 1024 characters, whether or not
// the library ended it there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/library_files.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

// A driver whose link is always down and whose message is the test's buffer.
struct DownDriver {
    static inline const char* message = nullptr;
    static void init(std::uint8_t, std::uint16_t) {}
    static void configuration(std::uint32_t) {}
    static void state(std::uint8_t) {}
    static void only(std::uint16_t, const std::uint8_t*, std::uint8_t*) {}
    static void out(std::uint8_t, std::uint16_t, const std::uint8_t*, std::uint8_t) {}
    static void io(std::uint8_t, std::uint32_t, const std::uint8_t*, std::uint8_t*, std::uint8_t) {}
    static void trst(std::uint8_t) {}
    static void speed(std::uint16_t) {}
    static std::uint8_t get_state() { return 6; }
    static std::uint32_t inputs() { return 0; }
    static std::uint32_t io_error() { return 1; }
    static const char* error_message() { return message; }

    static DriverEntryPoints table() {
        DriverEntryPoints e;
        e.init_jtag_controller = init;
        e.state_move = state;
        e.state_jump = state;
        e.scan_out = out;
        e.scan_io = io;
        e.scan_only = only;
        e.jtag_trst = trst;
        e.jtag_speed = speed;
        e.jtag_io_error = io_error;
        e.get_state = get_state;
        e.read_inputs = inputs;
        e.jtag_driver_configuration = configuration;
        e.jtag_error_message = error_message;
        return e;
    }
};

TEST(LibraryMessageBounds, at_most_1024_characters_of_the_library_text_are_read_and_shown) {
    struct Case {
        std::size_t length;
        bool terminated;  // false: the text fills its buffer with no zero byte after it
        std::size_t shown;
    };
    const Case cases[] = {
        {1023, true, 1023}, {1024, true, 1024}, {1025, true, 1024}, {1024, false, 1024}, {100000, true, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.terminated ? "" : " unterminated"));
        // on the heap, exactly as long as the text (and its zero byte): a read past it is caught
        // by the sanitizer build
        auto buffer = std::make_unique<char[]>(c.length + (c.terminated ? 1 : 0));
        std::fill_n(buffer.get(), c.length, 'x');
        if (c.terminated) buffer[c.length] = '\0';
        DownDriver::message = buffer.get();

        testing::RecordingHost host;
        host.opts.device = run::Device::Corvex;
        FunctionTableLoader loader(
            {{TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), "/drivers/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
              platform::FileVersion{0x00020000, 1}, DownDriver::table()}});
        Adapter adapter(host, host, loader);
        ASSERT_NE(adapter.adapter_check_error(), 0u);
        adapter.adapter_connection_lost();
        EXPECT_EQ(host.messages, (Lines{std::string(c.shown, 'x'), "Connection to TARGET has been lost"}));
    }
}

}  // namespace
}  // namespace tapsmith::jtag_io
