// The configuration lines of a remote TAP: remote = rbb:HOST:PORT or xvc:HOST:PORT, and the
// timeout of its connection and answers.
#include <gtest/gtest.h>

#include "sim_config.hpp"

namespace tapsmith::sim {
namespace {

TEST(RemoteConfig, reads_the_protocol_host_port_and_timeout) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(parse_config("remote = xvc:board.lab:2542\nremote_timeout = 250\n", "c.conf", "", config, error))
        << error;
    EXPECT_EQ(config.remote.protocol, RemoteProtocol::Xvc);
    EXPECT_EQ(config.remote.host, "board.lab");
    EXPECT_EQ(config.remote.port, 2542);
    EXPECT_EQ(config.remote_timeout_ms, 250u);

    ASSERT_TRUE(parse_config("remote = rbb:[::1]:9824\n", "c.conf", "", config, error)) << error;
    EXPECT_EQ(config.remote.protocol, RemoteProtocol::RemoteBitbang);
    EXPECT_EQ(config.remote.host, "::1");
    EXPECT_EQ(config.remote.port, 9824);
    EXPECT_EQ(config.remote_timeout_ms, default_remote_timeout_ms);

    ASSERT_TRUE(parse_config("device = plain ir=4\n", "c.conf", "", config, error)) << error;
    EXPECT_EQ(config.remote.protocol, RemoteProtocol::None);
}

TEST(RemoteConfig, names_the_line_of_a_faulty_remote) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"remote = jtag:127.0.0.1:1\n", "c.conf line 1: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"remote = rbb:127.0.0.1\n", "c.conf line 1: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"remote = rbb::5555\n", "c.conf line 1: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"remote = rbb:host:0\n", "c.conf line 1: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"remote = rbb:host:65536\n", "c.conf line 1: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"remote = xvc:host:port\n", "c.conf line 1: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"\nremote =\n", "c.conf line 2: remote is rbb:HOST:PORT or xvc:HOST:PORT"},
        {"remote_timeout = 0\n", "c.conf line 1: remote_timeout must be 1 to 600000 milliseconds"},
        {"remote_timeout = 600001\n", "c.conf line 1: remote_timeout must be 1 to 600000 milliseconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimConfig config;
        std::string error;
        EXPECT_FALSE(parse_config(c.text, "c.conf", "", config, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace tapsmith::sim
