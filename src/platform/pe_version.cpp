// The PE version resource: DOS header, PE headers, section table, the resource directory's three
// levels (type, name, language), and VS_VERSIONINFO with its VS_FIXEDFILEINFO.
#include "platform/pe_version.hpp"

#include <algorithm>
#include <array>

namespace tapsmith::platform {

namespace {

constexpr std::uint32_t resource_type_version = 16;
constexpr std::uint32_t fixed_info_signature = 0xFEEF04BD;
constexpr std::uint16_t optional_magic_pe32 = 0x10b;
constexpr std::uint16_t optional_magic_pe32_plus = 0x20b;
constexpr std::uint32_t resource_directory_index = 2;
constexpr std::uint32_t subdirectory_bit = 0x80000000U;
// More entries than this in one directory level, or sections in the table, are cut off.
constexpr std::uint32_t max_entries = 4096;
constexpr std::uint64_t section_header_size = 40;
constexpr std::uint64_t fixed_info_size = 52;

// Little-endian fields through the bounded source.
class Fields {
public:
    explicit Fields(const ByteSource& source) : source_(source) {}

    std::optional<std::uint32_t> u16(std::uint64_t offset) const { return value(offset, 2); }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const { return value(offset, 4); }

private:
    std::optional<std::uint32_t> value(std::uint64_t offset, unsigned width) const {
        std::array<std::uint8_t, 4> bytes{};
        if (!source_.read(offset, bytes.data(), width)) return std::nullopt;
        std::uint32_t v = 0;
        for (unsigned i = width; i > 0; --i) v = v << 8U | bytes[i - 1];
        return v;
    }

    const ByteSource& source_;
};

class PeImage {
public:
    explicit PeImage(const ByteSource& source) : fields_(source) {}

    // The headers read; false for a file that is not PE or whose headers do not fit.
    bool read_headers() {
        const auto dos_magic = fields_.u16(0);
        const auto pe_offset = fields_.u32(0x3C);
        if (!dos_magic || *dos_magic != 0x5A4D || !pe_offset) return false;
        const auto signature = fields_.u32(*pe_offset);
        if (!signature || *signature != 0x00004550) return false;  // "PE\0\0"
        const std::uint64_t coff = std::uint64_t{*pe_offset} + 4;
        const auto section_count = fields_.u16(coff + 2);
        const auto optional_size = fields_.u16(coff + 16);
        if (!section_count || !optional_size) return false;
        const std::uint64_t optional = coff + 20;
        const auto magic = fields_.u16(optional);
        if (!magic) return false;
        std::uint64_t count_at = 0;
        if (*magic == optional_magic_pe32) count_at = optional + 92;
        else if (*magic == optional_magic_pe32_plus) count_at = optional + 108;
        else return false;
        const auto directory_count = fields_.u32(count_at);
        if (!directory_count || *directory_count <= resource_directory_index) return false;
        const std::uint64_t directory = count_at + 4 + std::uint64_t{resource_directory_index} * 8;
        // the directory entry must lie inside the optional header the file declares
        if (directory + 8 > optional + *optional_size) return false;
        const auto resource_rva = fields_.u32(directory);
        const auto resource_size = fields_.u32(directory + 4);
        if (!resource_rva || !resource_size || *resource_rva == 0 || *resource_size == 0) return false;
        section_table_ = optional + *optional_size;
        section_count_ = std::min<std::uint32_t>(*section_count, max_entries);
        const auto start = file_offset(*resource_rva, 16);
        if (!start) return false;
        resource_start_ = *start;
        return true;
    }

    // The file offset of `count` bytes at `rva`, when they lie in one section's file data.
    std::optional<std::uint64_t> file_offset(std::uint32_t rva, std::uint64_t count) const {
        for (std::uint32_t i = 0; i < section_count_; ++i) {
            const std::uint64_t header = section_table_ + i * section_header_size;
            const auto virtual_address = fields_.u32(header + 12);
            const auto raw_size = fields_.u32(header + 16);
            const auto raw_offset = fields_.u32(header + 20);
            if (!virtual_address || !raw_size || !raw_offset) return std::nullopt;
            if (rva < *virtual_address) continue;
            const std::uint64_t within = rva - *virtual_address;
            if (within >= *raw_size) continue;
            if (count > *raw_size - within) return std::nullopt;
            return std::uint64_t{*raw_offset} + within;
        }
        return std::nullopt;
    }

    // The entry of the directory at `directory` (an offset from the resource section's start)
    // whose id is `id`, or its first entry when `id` is empty: the entry's OffsetToData.
    std::optional<std::uint32_t> entry(std::uint32_t directory, std::optional<std::uint32_t> id) const {
        const std::uint64_t at = resource_start_ + directory;
        const auto named = fields_.u16(at + 12);
        const auto ids = fields_.u16(at + 14);
        if (!named || !ids) return std::nullopt;
        const std::uint32_t count = std::min<std::uint32_t>(*named + *ids, max_entries);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t e = at + 16 + std::uint64_t{i} * 8;
            const auto name = fields_.u32(e);
            const auto data = fields_.u32(e + 4);
            if (!name || !data) return std::nullopt;
            if (!id || *name == *id) return *data;
        }
        return std::nullopt;
    }

    std::optional<FileVersion> version() const {
        // type 16, then its first name, then that name's first language: a data entry
        const auto type = entry(0, resource_type_version);
        if (!type || (*type & subdirectory_bit) == 0) return std::nullopt;
        const auto name = entry(*type & ~subdirectory_bit, std::nullopt);
        if (!name || (*name & subdirectory_bit) == 0) return std::nullopt;
        const auto language = entry(*name & ~subdirectory_bit, std::nullopt);
        if (!language || (*language & subdirectory_bit) != 0) return std::nullopt;
        const std::uint64_t data_entry = resource_start_ + *language;
        const auto data_rva = fields_.u32(data_entry);
        const auto data_size = fields_.u32(data_entry + 4);
        if (!data_rva || !data_size) return std::nullopt;
        const auto data = file_offset(*data_rva, *data_size);
        if (!data) return std::nullopt;
        return fixed_info(*data, *data_size);
    }

private:
    // VS_VERSIONINFO at `at`, `size` bytes: its length, the value's length, the type, the key
    // "VS_VERSION_INFO" in UTF-16 with its zero, padding to four bytes, VS_FIXEDFILEINFO.
    std::optional<FileVersion> fixed_info(std::uint64_t at, std::uint32_t size) const {
        static constexpr char key[] = "VS_VERSION_INFO";
        constexpr std::uint64_t key_at = 6;
        constexpr std::uint64_t value_at = (key_at + sizeof key * 2 + 3) / 4 * 4;
        const auto length = fields_.u16(at);
        const auto value_length = fields_.u16(at + 2);
        if (!length || !value_length || *length > size || *length < value_at + fixed_info_size ||
            *value_length < fixed_info_size)
            return std::nullopt;
        for (std::uint64_t i = 0; i < sizeof key; ++i) {
            const auto c = fields_.u16(at + key_at + i * 2);
            if (!c || *c != static_cast<unsigned char>(key[i])) return std::nullopt;
        }
        const auto signature = fields_.u32(at + value_at);
        const auto most = fields_.u32(at + value_at + 8);
        const auto least = fields_.u32(at + value_at + 12);
        if (!signature || *signature != fixed_info_signature || !most || !least) return std::nullopt;
        return FileVersion{*most, *least};
    }

    Fields fields_;
    std::uint64_t resource_start_ = 0;
    std::uint64_t section_table_ = 0;
    std::uint32_t section_count_ = 0;
};

}  // namespace

std::optional<FileVersion> pe_version_from_source(const ByteSource& source) {
    PeImage image(source);
    if (!image.read_headers()) return std::nullopt;
    return image.version();
}

std::optional<FileVersion> pe_file_version_from_image(std::span<const std::uint8_t> image) {
    return pe_version_from_source(ImageSource(image));
}

}  // namespace tapsmith::platform
