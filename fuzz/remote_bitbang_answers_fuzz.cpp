// Fuzz target: the remote-bitbang client link against a server whose every byte is the input
// (the answers to the reads of a short session).
#include <cstddef>
#include <cstdint>

#include "link_script.hpp"
#include "remote_bitbang_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    fuzzing::ScriptedPeer peer(data, size);
    const auto link = network::remote_bitbang_link(peer.client(), fuzzing::peer_wait_ms, "rbb:fuzz");
    fuzzing::run_link_script(*link, peer, "rbb:fuzz");
    return 0;
}
