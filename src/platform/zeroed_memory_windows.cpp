// Zeroed memory on Windows: calloc, or VirtualAlloc, whose committed pages read as 0 and take
// memory only when touched. (Large pages need a privilege a user rarely holds: none are asked for.)
#include "platform/zeroed_memory.hpp"

#include <windows.h>

#include <cstdlib>

namespace tapsmith::platform {

std::uint8_t* allocate_zeroed(std::size_t size) {
    if (size < huge_block_size) return static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    return static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void free_zeroed(std::uint8_t* block, std::size_t size) {
    if (block == nullptr) return;
    if (size < huge_block_size) std::free(block);
    else ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace tapsmith::platform
