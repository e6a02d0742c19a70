// The machine's memory from GlobalMemoryStatusEx.
#include "platform/memory.hpp"

#include <windows.h>

namespace tapsmith::platform {

std::uint64_t physical_memory_bytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

}  // namespace tapsmith::platform
