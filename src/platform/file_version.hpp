// File versions: the version a library file declares in its package-metadata note, read from
// the file itself (never by loading or running it).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tapsmith::platform {

// A file version as two unsigned 32-bit halves: major << 16 | minor, then build << 16 | release.
// 2.0.0.1 is {0x00020000, 0x00000001}. Ordering compares the most significant half first.
struct FileVersion {
    std::uint32_t most_significant = 0;
    std::uint32_t least_significant = 0;
    auto operator<=>(const FileVersion&) const = default;
};

// The version text of a note: one to four decimal parts separated by dots, each 0..65535
// ("2.0.0.1"; missing parts are 0). Anything else (signs, blanks, suffixes such as "-1") is
// no version.
std::optional<FileVersion> parse_version_text(std::string_view text);

// The version of an ELF file: the freedesktop package-metadata note (owner "FDO", type
// 0xcafe1a7e, normally in the section .note.package) whose JSON object has a string member
// "version". Note sections are looked for through the section headers, note segments through the
// program headers when there are no section headers. Returns nothing ("does not contain version
// information") for a file that cannot be read, is empty, is not ELF, has no such note, or whose
// note or JSON is malformed or truncated. Every read is bounded by the file's size; no input
// makes it read outside the file or the buffers it allocates.
std::optional<FileVersion> read_file_version(const std::string& path);

// The same over an ELF image held in memory.
std::optional<FileVersion> file_version_from_image(std::span<const std::uint8_t> image);

}  // namespace tapsmith::platform
