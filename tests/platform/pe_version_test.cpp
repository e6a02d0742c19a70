// File versions read from the version resource of PE files: a made-up image with its faults,
// each prefix of it, and (on Windows) the driver libraries the build wrote the resource into.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_version.hpp"
#include "platform/pe_version.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::size_t at, std::uint64_t value, unsigned width) {
    if (b.size() < at + width) b.resize(at + width);
    for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Where the parts of the image lie, for the cases that spoil one of them.
constexpr std::size_t pe_at = 0x40;
constexpr std::size_t optional_at = pe_at + 24;
constexpr std::size_t resource_directory_at = optional_at + 112 + 2 * 8;  // PE32+, entry 2
constexpr std::size_t section_at = optional_at + 240;
constexpr std::size_t raw_at = 0x200;
constexpr std::uint32_t section_rva = 0x1000;
constexpr std::size_t type_entry_at = raw_at + 16;
constexpr std::size_t language_entry_at = raw_at + 64;
constexpr std::size_t data_entry_at = raw_at + 72;
constexpr std::size_t info_at = raw_at + 88;
constexpr std::size_t info_size = 92;

// A 64-bit PE file with one section, .rsrc, holding a version resource (type 16, name 1,
// language 0x409) whose fixed file information gives `most` and `least`.
Bytes pe_image(std::uint32_t most, std::uint32_t least) {
    Bytes b(raw_at + 0x200, 0);
    put(b, 0, 0x5A4D, 2);  // "MZ"
    put(b, 0x3C, pe_at, 4);
    put(b, pe_at, 0x00004550, 4);  // "PE\0\0"
    put(b, pe_at + 4, 0x8664, 2);
    put(b, pe_at + 6, 1, 2);     // one section
    put(b, pe_at + 20, 240, 2);  // the optional header's size
    put(b, optional_at, 0x20b, 2);
    put(b, optional_at + 108, 16, 4);  // data directories
    put(b, resource_directory_at, section_rva, 4);
    put(b, resource_directory_at + 4, 88 + info_size, 4);
    const char name[] = ".rsrc";
    for (std::size_t i = 0; i < sizeof name - 1; ++i) b[section_at + i] = static_cast<std::uint8_t>(name[i]);
    put(b, section_at + 8, 0x200, 4);  // virtual size
    put(b, section_at + 12, section_rva, 4);
    put(b, section_at + 16, 0x200, 4);  // raw size
    put(b, section_at + 20, raw_at, 4);
    // the three levels: type 16, name 1, language 0x409, each a directory of one id entry
    const std::uint32_t subdirectory = 0x80000000U;
    put(b, raw_at + 14, 1, 2);
    put(b, type_entry_at, 16, 4);
    put(b, type_entry_at + 4, subdirectory | 24, 4);
    put(b, raw_at + 24 + 14, 1, 2);
    put(b, raw_at + 40, 1, 4);
    put(b, raw_at + 44, subdirectory | 48, 4);
    put(b, raw_at + 48 + 14, 1, 2);
    put(b, language_entry_at, 0x409, 4);
    put(b, language_entry_at + 4, 72, 4);
    put(b, data_entry_at, section_rva + 88, 4);
    put(b, data_entry_at + 4, info_size, 4);
    // VS_VERSIONINFO: lengths, type, the key, padding, VS_FIXEDFILEINFO
    put(b, info_at, info_size, 2);
    put(b, info_at + 2, 52, 2);
    const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key; ++i) put(b, info_at + 6 + 2 * i, static_cast<unsigned char>(key[i]), 2);
    put(b, info_at + 40, 0xFEEF04BD, 4);
    put(b, info_at + 44, 0x00010000, 4);
    put(b, info_at + 48, most, 4);
    put(b, info_at + 52, least, 4);
    return b;
}

std::optional<FileVersion> version_of(const Bytes& b) { return pe_file_version_from_image(b); }

TEST(PeVersion, the_fixed_file_information_of_the_version_resource_is_the_version) {
    EXPECT_EQ(version_of(pe_image(0x00020000, 0x00000001)), (FileVersion{0x00020000, 0x00000001}));
    EXPECT_EQ(version_of(pe_image(0xFFFFFFFF, 0x12345678)), (FileVersion{0xFFFFFFFF, 0x12345678}));
    // the version reader of every file takes a PE file by its "MZ"
    EXPECT_EQ(file_version_from_image(pe_image(0x00010009, 0)), (FileVersion{0x00010009, 0}));
}

TEST(PeVersion, a_fault_in_any_part_is_no_version) {
    struct Case {
        const char* what;
        std::size_t at;
        std::uint64_t value;
        unsigned width;
    };
    const Case cases[] = {
        {"no MZ", 0, 0x5A4E, 2},
        {"the PE header beyond the file", 0x3C, 0xFFFFFFF0, 4},
        {"no PE signature", pe_at, 0x00004551, 4},
        {"an optional header of another kind", optional_at, 0x107, 2},
        {"no resource directory among the data directories", optional_at + 108, 2, 4},
        {"an optional header too short for the resource directory", pe_at + 20, 112, 2},
        {"an empty resource directory", resource_directory_at + 4, 0, 4},
        {"the resources at an address of no section", resource_directory_at, 0x9000, 4},
        {"no version resource type", type_entry_at, 3, 4},
        {"the version type no directory", type_entry_at + 4, 24, 4},
        {"the language a directory", language_entry_at + 4, 0x80000000U | 72, 4},
        {"the data outside its section", data_entry_at + 4, 0x1000, 4},
        {"the data at an address of no section", data_entry_at, 0x500, 4},
        {"a VS_VERSIONINFO longer than its data", info_at, info_size + 4, 2},
        {"a fixed file information too short", info_at + 2, 40, 2},
        {"another key", info_at + 6, 'W', 2},
        {"no fixed file information signature", info_at + 40, 0xFEEF04BC, 4},
        {"no sections", pe_at + 6, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = pe_image(0x00020000, 1);
        put(b, c.at, c.value, c.width);
        EXPECT_EQ(version_of(b), std::nullopt);
    }
}

TEST(PeVersion, every_prefix_of_the_file_short_of_the_resource_is_no_version) {
    const Bytes whole = pe_image(0x00020000, 1);
    for (std::size_t size = 0; size < info_at + 56; ++size) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(version_of(prefix), std::nullopt) << size;
    }
    const Bytes enough(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(info_at + info_size));
    EXPECT_EQ(version_of(enough), (FileVersion{0x00020000, 1}));
}

TEST(PeVersion, a_pe_file_is_read_as_the_image_is) {
    const testing::ScratchFolder folder;
    const std::string path = folder.write(
        "library.dll", std::string(reinterpret_cast<const char*>(pe_image(7, 8).data()), pe_image(7, 8).size()));
    EXPECT_EQ(read_file_version(path), (FileVersion{7, 8}));
}

}  // namespace
}  // namespace tapsmith::platform
