// Fuzz target: the library file-version reader, over arbitrary bytes as the library file and as
// an image in memory; both must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "memory_file.hpp"
#include "platform/file_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::platform;
    static tapsmith::fuzzing::MemoryFile library;
    const auto from_image = file_version_from_image(std::span<const std::uint8_t>(data, size));
    const auto from_file = read_file_version(library.hold(data, size));
    if (from_image != from_file) std::abort();
    return 0;
}
