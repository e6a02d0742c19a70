// The machine's memory, for limits that input must not push an allocation beyond.
#pragma once

#include <cstdint>

namespace tapsmith::platform {

// The physical memory of the machine in bytes; 0 when it cannot be told.
std::uint64_t physical_memory_bytes();

}  // namespace tapsmith::platform
