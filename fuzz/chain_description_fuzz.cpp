// Fuzz target: the chain description of --chain and the window's Chain box ("8,10,6"). What it
// takes keeps the chain's bounds, reads back as written, and pads every device of it to the
// chain's whole IR and DR length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "chain/chain_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::jtag;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto chain = parse_chain_description(text, error);
    if (!chain) {
        if (error.empty()) std::abort();
        return 0;
    }
    const auto& lengths = chain->ir_lengths;
    if (lengths.empty() || lengths.size() > 64) std::abort();
    std::uint32_t total = 0;
    for (const std::uint32_t length : lengths) {
        if (length < 2 || length > 4096) std::abort();
        total += length;
    }
    if (total > 4096) std::abort();
    std::string again_error;
    const auto again = parse_chain_description(chain_description_text(*chain), again_error);
    if (!again || again->ir_lengths != lengths) std::abort();
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        const ChainPadding p = chain_padding(*chain, k);
        if (p.header_ir + p.trailer_ir + lengths[k] != total || p.header_dr + p.trailer_dr + 1 != lengths.size())
            std::abort();
    }
    return 0;
}
