// Zeroed memory from the system: small blocks from the C heap, large ones mapped in huge pages.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tapsmith::platform {

// Blocks of at least this size are mapped on their own and asked for in huge pages: a scan of
// many megabits touches a few pages instead of thousands, each a fault.
inline constexpr std::size_t huge_block_size = 2u << 20;

// `size` bytes that read as 0 and cost memory only where they are written; null when the
// system has none. Every block is given back with free_zeroed and its size.
std::uint8_t* allocate_zeroed(std::size_t size);
void free_zeroed(std::uint8_t* block, std::size_t size);

}  // namespace tapsmith::platform
