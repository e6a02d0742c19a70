// Fuzz target: the PE version-resource reader, over arbitrary bytes as the library file and as an
// image in memory; both, and the reader of every file version, must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "memory_file.hpp"
#include "platform/file_version.hpp"
#include "platform/pe_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::platform;
    static tapsmith::fuzzing::MemoryFile library;
    const std::span<const std::uint8_t> image(data, size);
    const auto from_image = pe_file_version_from_image(image);
    const auto from_file = read_file_version(library.hold(data, size));
    const bool pe = size >= 2 && data[0] == 'M' && data[1] == 'Z';
    if (pe && from_image != from_file) std::abort();
    if (pe && from_image != file_version_from_image(image)) std::abort();
    return 0;
}
