// The network targets as written: what parse_remote_target takes reads back alike through
// describe(), and a host that cannot be written back (brackets inside the brackets) is refused.
#include <gtest/gtest.h>

#include <string>

#include "remote_links.hpp"

namespace tapsmith::network {
namespace {

TEST(RemoteTargetText, is_taken_only_when_it_reads_back_alike) {
    struct Case {
        const char* text;
        bool taken;
        const char* host = "";
        std::uint16_t port = 0;
    };
    const Case cases[] = {
        {"rbb:127.0.0.1:9824", true, "127.0.0.1", 9824},
        {"xvc:[::1]:2542", true, "::1", 2542},
        {"xvc:[127.0.0.1]:65535", true, "127.0.0.1", 65535},
        {"xvc:127.0.0.1:0", false},
        {"xvc:127.0.0.1:65536", false},
        {"xvc:::1:80", false},
        {"xvc:[]:80", false},
        {"dap:127.0.0.1:4441", false},
        // found by the network_target fuzz target: a bracket inside the brackets
        {"rbb:[[127.0.0.]:5535", false},
        {"xvc:[::1]]:80", false},
        {"xvc:[a]b]:80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RemoteTarget target;
        ASSERT_EQ(parse_remote_target(c.text, target), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        RemoteTarget again;
        ASSERT_TRUE(parse_remote_target(describe(target), again)) << describe(target);
        EXPECT_EQ(again.host, target.host);
        EXPECT_EQ(again.port, target.port);
        EXPECT_EQ(again.protocol, target.protocol);
    }
}

}  // namespace
}  // namespace tapsmith::network
