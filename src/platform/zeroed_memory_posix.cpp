// Zeroed memory: calloc, or an anonymous mapping with the huge-page advice.
#include "platform/zeroed_memory.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace tapsmith::platform {

namespace {
std::size_t mapped_size(std::size_t size) { return (size + huge_block_size - 1) / huge_block_size * huge_block_size; }
}  // namespace

std::uint8_t* allocate_zeroed(std::size_t size) {
    if (size < huge_block_size) return static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    void* block = ::mmap(nullptr, mapped_size(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    ::madvise(block, mapped_size(size), MADV_HUGEPAGE);  // advice: without it the pages are small
    return static_cast<std::uint8_t*>(block);
}

void free_zeroed(std::uint8_t* block, std::size_t size) {
    if (block == nullptr) return;
    if (size < huge_block_size) std::free(block);
    else ::munmap(block, mapped_size(size));
}

}  // namespace tapsmith::platform
