// The file version of a driver library, as the adapter reads it before it accepts the library:
// a freedesktop package-metadata ELF note. Built into every driver library with
//   TAPSMITH_KIT_VERSION="2.0.0.1"  the version (no note at all without it)
//   TAPSMITH_KIT_NOTE_TYPE, TAPSMITH_KIT_NOTE_NAME  the note's "type" and "name" members
#include <cstdint>

#ifdef TAPSMITH_KIT_VERSION
namespace {

#define TAPSMITH_KIT_NOTE_JSON                                                    \
    "{\"type\":\"" TAPSMITH_KIT_NOTE_TYPE "\",\"name\":\"" TAPSMITH_KIT_NOTE_NAME \
    "\",\"version\":\"" TAPSMITH_KIT_VERSION "\"}"

// An ELF note: name and description sizes, type, then the name and the description, each
// padded to four bytes. The section name starting with .note makes it a note section.
struct PackageNote {
    std::uint32_t name_size;
    std::uint32_t description_size;
    std::uint32_t type;
    char name[4];
    char description[(sizeof TAPSMITH_KIT_NOTE_JSON + 3) / 4 * 4];
};

[[gnu::used, gnu::section(".note.package"), gnu::aligned(4)]] const PackageNote package_note = {
    4, sizeof(PackageNote::description), 0xcafe1a7e, "FDO", TAPSMITH_KIT_NOTE_JSON};

}  // namespace
#endif
