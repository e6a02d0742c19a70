// File versions from the package-metadata ELF note or the PE version resource, with readers
// that never leave the file.
#include "platform/file_version.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/files.hpp"
#include "platform/pe_version.hpp"

namespace tapsmith::platform {

namespace {

constexpr std::uint32_t note_type_package = 0xcafe1a7e;
constexpr std::uint32_t section_type_note = 7;
constexpr std::uint32_t segment_type_note = 4;
// A note area larger than this is no package note; a header table with more entries is cut off.
constexpr std::uint64_t max_note_area = 1u << 20;
constexpr std::uint64_t max_table_entries = 4096;

// Little- or big-endian fields of the ELF file, read through the bounded source.
class ElfFields {
public:
    ElfFields(const ByteSource& source, bool big_endian) : source_(source), big_endian_(big_endian) {}

    std::optional<std::uint64_t> unsigned_at(std::uint64_t offset, unsigned width) const {
        std::uint8_t bytes[8];
        if (width > sizeof bytes || !source_.read(offset, bytes, width)) return std::nullopt;
        return decode(bytes, width, big_endian_);
    }

    static std::uint64_t decode(const std::uint8_t* bytes, unsigned width, bool big_endian) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const unsigned index = big_endian ? i : width - 1 - i;
            value = value << 8 | bytes[index];
        }
        return value;
    }

private:
    const ByteSource& source_;
    bool big_endian_;
};

std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

class JsonCursor {
public:
    explicit JsonCursor(std::string_view text) : text_(text) {}

    void skip_blanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c) {
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool at(char c) {
        skip_blanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    // A string's raw text between its quotes; `plain` tells whether it held no escape.
    std::optional<std::string_view> string(bool& plain) {
        plain = true;
        if (!take('"')) return std::nullopt;
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"') {
                const std::string_view raw = text_.substr(start, pos_ - start);
                ++pos_;
                return raw;
            }
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c == '\\') {
                plain = false;
                ++pos_;
            }
            ++pos_;
        }
        return std::nullopt;
    }

    // Skips one value of any kind; nested objects and arrays are followed by a depth count,
    // not by recursion, so no input can exhaust the stack.
    bool skip_value() {
        skip_blanks();
        if (pos_ >= text_.size()) return false;
        const char first = text_[pos_];
        if (first == '"') {
            bool plain = true;
            return string(plain).has_value();
        }
        if (first != '{' && first != '[') {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && std::strchr(",}] \t\r\n", text_[pos_]) == nullptr) ++pos_;
            return pos_ > start;
        }
        std::uint64_t depth = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '"') {
                bool plain = true;
                if (!string(plain)) return false;
                continue;
            }
            ++pos_;
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The "version" member of the note's JSON object (the text ends at its first NUL).
std::optional<FileVersion> version_from_json(std::string_view text) {
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    JsonCursor json(text);
    if (!json.take('{')) return std::nullopt;
    if (json.take('}')) return std::nullopt;
    for (;;) {
        bool plain = true;
        const auto key = json.string(plain);
        if (!key || !json.take(':')) return std::nullopt;
        if (plain && *key == "version") {
            bool value_plain = true;
            const auto value = json.at('"') ? json.string(value_plain) : std::nullopt;
            if (!value || !value_plain) return std::nullopt;
            return parse_version_text(*value);
        }
        if (!json.skip_value()) return std::nullopt;
        if (json.take(',')) continue;
        return std::nullopt;
    }
}

enum class NoteSearch { NotFound, Found, Malformed };

// Walks the notes of one note area; the first package note decides.
NoteSearch search_note_area(const ByteSource& source, bool big_endian, std::uint64_t offset, std::uint64_t size,
                            std::uint64_t alignment, std::optional<FileVersion>& version) {
    if (size == 0) return NoteSearch::NotFound;
    if (size > max_note_area) return NoteSearch::NotFound;
    std::vector<std::uint8_t> area(size);
    if (!source.read(offset, area.data(), size)) return NoteSearch::Malformed;
    alignment = alignment == 8 ? 8 : 4;

    std::uint64_t pos = 0;
    while (size - pos >= 12) {
        const std::uint64_t name_size = ElfFields::decode(&area[pos], 4, big_endian);
        const std::uint64_t desc_size = ElfFields::decode(&area[pos + 4], 4, big_endian);
        const std::uint64_t type = ElfFields::decode(&area[pos + 8], 4, big_endian);
        const std::uint64_t name_at = pos + 12;
        // All sizes are below 2^32 and the area below 2^20, so these sums cannot overflow.
        const std::uint64_t desc_at = align_up(name_at + name_size, alignment);
        const std::uint64_t desc_end = desc_at + desc_size;
        if (name_at + name_size > size || desc_end > size) return NoteSearch::Malformed;
        if (type == note_type_package && name_size == 4 && std::memcmp(&area[name_at], "FDO", 4) == 0) {
            const std::string_view json(reinterpret_cast<const char*>(area.data() + desc_at), desc_size);
            version = version_from_json(json);
            return version ? NoteSearch::Found : NoteSearch::Malformed;
        }
        pos = align_up(desc_end, alignment);
        if (pos > size) break;
    }
    return NoteSearch::NotFound;
}

// Where an entry of a header table keeps the fields the note walk reads. Section headers and
// program headers differ only in these places, and in each of them between 32- and 64-bit files.
struct EntryLayout {
    std::uint64_t entry_size;  // the smallest entry that holds the fields
    std::uint64_t type_at;
    std::uint64_t offset_at;
    std::uint64_t size_at;
    std::uint64_t alignment_at;
    std::uint32_t note_type;  // the type of an entry that lists a note area
};

constexpr EntryLayout section_entry_32{40, 4, 16, 20, 32, section_type_note};
constexpr EntryLayout section_entry_64{64, 4, 24, 32, 48, section_type_note};
constexpr EntryLayout segment_entry_32{32, 0, 4, 16, 28, segment_type_note};
constexpr EntryLayout segment_entry_64{56, 0, 8, 32, 48, segment_type_note};

// Walks the note areas of one header table; the first package note decides, and a table or
// note area that cannot be read ends the search with no version.
std::optional<FileVersion> search_header_table(const ByteSource& source, const ElfFields& elf, bool big_endian,
                                               unsigned word, std::uint64_t table, std::uint64_t entry_size,
                                               std::uint64_t entry_count, const EntryLayout& layout) {
    std::optional<FileVersion> version;
    const std::uint64_t count = std::min(entry_count, max_table_entries);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + i * entry_size;
        if (at < table) return std::nullopt;
        const auto type = elf.unsigned_at(at + layout.type_at, 4);
        if (!type) return std::nullopt;
        if (*type != layout.note_type) continue;
        const auto offset = elf.unsigned_at(at + layout.offset_at, word);
        const auto size = elf.unsigned_at(at + layout.size_at, word);
        const auto alignment = elf.unsigned_at(at + layout.alignment_at, word);
        if (!offset || !size || !alignment) return std::nullopt;
        const NoteSearch found = search_note_area(source, big_endian, *offset, *size, *alignment, version);
        if (found == NoteSearch::Found) return version;
        if (found == NoteSearch::Malformed) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<FileVersion> elf_version_from_source(const ByteSource& source) {
    std::uint8_t ident[16];
    if (!source.read(0, ident, sizeof ident)) return std::nullopt;
    if (ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return std::nullopt;
    const bool is64 = ident[4] == 2;
    if (ident[4] != 1 && !is64) return std::nullopt;
    if (ident[5] != 1 && ident[5] != 2) return std::nullopt;
    const bool big_endian = ident[5] == 2;
    const ElfFields elf(source, big_endian);
    const unsigned word = is64 ? 8 : 4;

    const auto section_table = elf.unsigned_at(is64 ? 40 : 32, word);
    const auto section_entry = elf.unsigned_at(is64 ? 58 : 46, 2);
    const auto section_count = elf.unsigned_at(is64 ? 60 : 48, 2);
    const auto segment_table = elf.unsigned_at(is64 ? 32 : 28, word);
    const auto segment_entry = elf.unsigned_at(is64 ? 54 : 42, 2);
    const auto segment_count = elf.unsigned_at(is64 ? 56 : 44, 2);
    if (!section_table || !section_entry || !section_count || !segment_table || !segment_entry || !segment_count)
        return std::nullopt;

    // Sections when the file has them; program headers only when it has none.
    const EntryLayout& sections = is64 ? section_entry_64 : section_entry_32;
    if (*section_count > 0 && *section_entry >= sections.entry_size)
        return search_header_table(source, elf, big_endian, word, *section_table, *section_entry, *section_count,
                                   sections);
    const EntryLayout& segments = is64 ? segment_entry_64 : segment_entry_32;
    if (*segment_entry < segments.entry_size) return std::nullopt;
    return search_header_table(source, elf, big_endian, word, *segment_table, *segment_entry, *segment_count, segments);
}

// An ELF file by its note, a PE file (a Windows DLL or executable, "MZ") by its resource.
std::optional<FileVersion> version_from_source(const ByteSource& source) {
    std::uint8_t magic[2];
    if (!source.read(0, magic, sizeof magic)) return std::nullopt;
    if (magic[0] == 'M' && magic[1] == 'Z') return pe_version_from_source(source);
    return elf_version_from_source(source);
}

}  // namespace

std::optional<FileVersion> parse_version_text(std::string_view text) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    std::size_t part = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == '.') {
            if (digits == 0 || ++part == 4) return std::nullopt;
            digits = 0;
            continue;
        }
        if (c < '0' || c > '9' || ++digits > 5) return std::nullopt;
        parts[part] = parts[part] * 10 + static_cast<std::uint32_t>(c - '0');
        if (parts[part] > 0xffff) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return FileVersion{parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

std::optional<FileVersion> file_version_from_image(std::span<const std::uint8_t> image) {
    return version_from_source(ImageSource(image));
}

std::optional<FileVersion> read_file_version(const std::string& path) {
    std::string problem;
    const int fd = open_regular_file(path, OpenFor::Reading, problem);
    if (fd < 0) return std::nullopt;
    std::optional<FileVersion> version;
    if (const std::optional<std::uint64_t> size = regular_file_size(fd))
        version = version_from_source(FileSource(fd, *size));
    close_file(fd);
    return version;
}

}  // namespace tapsmith::platform
