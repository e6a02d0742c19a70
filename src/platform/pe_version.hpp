// The file version of a PE file (a Windows DLL or executable): the fixed file information of its
// version resource (VS_VERSIONINFO), read from the file's bytes by a bounded reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_source.hpp"
#include "platform/file_version.hpp"

namespace tapsmith::platform {

// dwFileVersionMS and dwFileVersionLS of the first version resource (type 16, its first name
// and language). Nothing for a file that is not PE, has no resource directory or no version
// resource, or whose headers, directory or resource are malformed or lie outside the file.
// Every read is bounded by the source's size; loops are bounded by the counts the file gives
// and by fixed limits.
std::optional<FileVersion> pe_version_from_source(const ByteSource& source);

// The same over a PE image held in memory (the file's bytes, not a loaded image).
std::optional<FileVersion> pe_file_version_from_image(std::span<const std::uint8_t> image);

}  // namespace tapsmith::platform
