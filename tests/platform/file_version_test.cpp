// File versions read from the package-metadata note, on made-up images and on the real libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file_version.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::size_t at, std::uint64_t value, unsigned width, bool big_endian) {
    if (b.size() < at + width) b.resize(at + width);
    for (unsigned i = 0; i < width; ++i) {
        const unsigned shift = 8 * (big_endian ? width - 1 - i : i);
        b[at + i] = static_cast<std::uint8_t>(value >> shift);
    }
}

// One note: sizes, type, name and description, padded to four bytes.
Bytes note(const std::string& owner, std::uint32_t type, const std::string& desc, bool big_endian = false) {
    Bytes n;
    put(n, 0, owner.size() + 1, 4, big_endian);
    put(n, 4, desc.size(), 4, big_endian);
    put(n, 8, type, 4, big_endian);
    n.insert(n.end(), owner.begin(), owner.end());
    n.push_back(0);
    while (n.size() % 4 != 0) n.push_back(0);
    n.insert(n.end(), desc.begin(), desc.end());
    while (n.size() % 4 != 0) n.push_back(0);
    return n;
}

Bytes package_note(const std::string& json, bool big_endian = false) {
    return note("FDO", 0xcafe1a7e, json, big_endian);
}

// An ELF image: the header, the note area, then a section table of a null section and one
// section of `section_type` over the note area.
Bytes elf_image(const Bytes& notes, bool is64 = true, bool big_endian = false, std::uint32_t section_type = 7) {
    const unsigned header = is64 ? 64 : 52;
    const unsigned entry = is64 ? 64 : 40;
    Bytes b(header, 0);
    b[0] = 0x7f, b[1] = 'E', b[2] = 'L', b[3] = 'F';
    b[4] = is64 ? 2 : 1;
    b[5] = big_endian ? 2 : 1;
    b[6] = 1;
    b.insert(b.end(), notes.begin(), notes.end());
    while (b.size() % 8 != 0) b.push_back(0);
    const std::size_t table = b.size();
    b.resize(table + 2 * entry, 0);
    const std::size_t s = table + entry;
    put(b, s + 4, section_type, 4, big_endian);
    put(b, s + (is64 ? 24 : 16), header, is64 ? 8 : 4, big_endian);
    put(b, s + (is64 ? 32 : 20), notes.size(), is64 ? 8 : 4, big_endian);
    put(b, s + (is64 ? 48 : 32), 4, is64 ? 8 : 4, big_endian);
    put(b, is64 ? 40 : 32, table, is64 ? 8 : 4, big_endian);
    put(b, is64 ? 58 : 46, entry, 2, big_endian);
    put(b, is64 ? 60 : 48, 2, 2, big_endian);
    return b;
}

constexpr FileVersion v2001{0x00020000, 0x00000001};

TEST(FileVersionText, reads_one_to_four_decimal_parts_and_nothing_else) {
    struct Case {
        const char* text;
        std::optional<FileVersion> expected;
    };
    const Case cases[] = {
        {"2.0.0.1", v2001},
        {"2.0.0.0", FileVersion{0x00020000, 0}},
        {"1.2.3.4", FileVersion{0x00010002, 0x00030004}},
        {"2.1", FileVersion{0x00020001, 0}},
        {"3", FileVersion{0x00030000, 0}},
        {"65535.65535.65535.65535", FileVersion{0xffffffff, 0xffffffff}},
        {"", std::nullopt},
        {"2.", std::nullopt},
        {".2", std::nullopt},
        {"2..0", std::nullopt},
        {"2.0.0.0.1", std::nullopt},
        {"65536", std::nullopt},
        {"2.0.0.1-1", std::nullopt},
        {" 2.0", std::nullopt},
        {"+2", std::nullopt},
        {"v2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_version_text(c.text), c.expected);
    }
}

TEST(FileVersionImage, finds_the_package_note_in_every_elf_class_and_byte_order) {
    const std::string json = R"({"type":"x","version":"2.0.0.1"})";
    for (const bool is64 : {true, false}) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "64" : "32") + (big ? " big" : " little"));
            EXPECT_EQ(file_version_from_image(elf_image(package_note(json, big), is64, big)), v2001);
        }
    }
}

TEST(FileVersionImage, skips_other_notes_and_members_before_the_version) {
    Bytes notes = note("GNU", 3, "12345678");
    const Bytes package =
        package_note(R"( { "name" : "a\"b", "deps": [1, {"version": "9"}], "version" : "2.0.0.1" } )");
    notes.insert(notes.end(), package.begin(), package.end());
    EXPECT_EQ(file_version_from_image(elf_image(notes)), v2001);
}

TEST(FileVersionImage, has_no_version_without_a_sound_package_note) {
    struct Case {
        const char* what;
        Bytes image;
    };
    Bytes huge_desc = package_note(R"({"version":"2.0.0.1"})");
    put(huge_desc, 4, 0xfffffff0, 4, false);
    Bytes huge_name = package_note(R"({"version":"2.0.0.1"})");
    put(huge_name, 0, 0xfffffff0, 4, false);
    const Case cases[] = {
        {"empty", {}},
        {"not elf", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!'}},
        {"no note section", elf_image(package_note(R"({"version":"2.0.0.1"})"), true, false, 1)},
        {"other owner", elf_image(note("GNU", 0xcafe1a7e, R"({"version":"2.0.0.1"})"))},
        {"other type", elf_image(note("FDO", 1, R"({"version":"2.0.0.1"})"))},
        {"garbage json", elf_image(package_note("\x01\xff garbage {"))},
        {"no version member", elf_image(package_note(R"({"type":"x","name":"y"})"))},
        {"version not a string", elf_image(package_note(R"({"version":2})"))},
        {"version not a number", elf_image(package_note(R"({"version":"two"})"))},
        {"unterminated", elf_image(package_note(R"({"version":"2.0.0.1)"))},
        {"description past the section", elf_image(huge_desc)},
        {"name past the section", elf_image(huge_name)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(file_version_from_image(c.image), std::nullopt);
    }
}

TEST(FileVersionImage, a_section_that_lies_beyond_the_file_has_no_version) {
    Bytes image = elf_image(package_note(R"({"version":"2.0.0.1"})"));
    const std::size_t table = image.size() - 2 * 64;
    put(image, table + 64 + 24, 0xffffffffffff0000, 8, false);
    EXPECT_EQ(file_version_from_image(image), std::nullopt);
}

TEST(FileVersionImage, a_truncated_image_has_no_version_or_the_right_one) {
    const Bytes image = elf_image(package_note(R"({"type":"x","version":"2.0.0.1"})"));
    ASSERT_EQ(file_version_from_image(image), v2001);
    // The section table comes last: a cut before its note entry's size field leaves nothing.
    const std::size_t needed = image.size() - 64 + 40;
    for (std::size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        const auto version = file_version_from_image(std::span(image.data(), length));
        if (length < needed) EXPECT_EQ(version, std::nullopt);
        else EXPECT_TRUE(version == std::nullopt || version == v2001);
    }
}

TEST(FileVersionFile, reads_the_versions_of_the_simulated_adapter_libraries) {
    EXPECT_EQ(read_file_version(TAPSMITH_SIM_CVXLINK), v2001);
    EXPECT_EQ(read_file_version(TAPSMITH_SIM_CVXLINK2), (FileVersion{0x00020000, 0}));
    EXPECT_EQ(read_file_version(TAPSMITH_SIM_FIXTURE_OLD), (FileVersion{0x00010009, 0}));
    EXPECT_EQ(read_file_version(TAPSMITH_SIM_FIXTURE_NONOTE), std::nullopt);
}

TEST(FileVersionFile, has_no_version_for_missing_empty_and_text_files_and_folders) {
    const testing::ScratchFolder folder;
    EXPECT_EQ(read_file_version(folder.file("absent.so")), std::nullopt);
    EXPECT_EQ(read_file_version(folder.write("empty.so", "")), std::nullopt);
    EXPECT_EQ(read_file_version(folder.write("text.so", "#!/bin/sh\necho 2.0.0.1\n")), std::nullopt);
    EXPECT_EQ(read_file_version(folder.path().string()), std::nullopt);
}

}  // namespace
}  // namespace tapsmith::platform
