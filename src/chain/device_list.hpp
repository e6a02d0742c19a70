// The parts a chain may hold, from devices.conf: IDCODE and mask to the part's name and its
// instruction register length, so that detect can name a device and split the IR capture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::jtag {

// One line of devices.conf:  IDCODE MASK IRLEN NAME...   (hex with 0x or decimal; NAME runs to
// the end of the line or to a '#' after a blank, which starts a comment). A device matches when (its IDCODE XOR IDCODE)
// AND MASK is 0.
struct KnownDevice {
    std::uint32_t idcode = 0;
    std::uint32_t mask = 0xFFFFFFFF;
    std::uint32_t ir_length = 0;
    std::string name;
};

inline constexpr std::string_view device_list_file_name = "devices.conf";

class DeviceList {
public:
    // Adds the lines of `text` after those already held (earlier lines win a match). Blank
    // lines and lines starting with '#' are skipped. On a faulty line returns false with
    // `error` set to "<source> line <n>: <what is wrong>"; the lines before it are kept.
    bool add_text(std::string_view text, const std::string& source, std::string& error);

    // The first entry that matches `idcode`; null when none does.
    const KnownDevice* find(std::uint32_t idcode) const;

    const std::vector<KnownDevice>& entries() const { return entries_; }

private:
    std::vector<KnownDevice> entries_;
};

// The devices.conf files read, in this order (an entry of an earlier file wins): the file
// named by TAPSMITH_DEVICES when it is set and not empty, else the user's own
// ($XDG_CONFIG_HOME/tapsmith/ or ~/.config/tapsmith/) and /etc/tapsmith/, each when it exists;
// then, always, the list shipped with the program (beside the executable in the build tree,
// share/tapsmith/ of an installed tree).
std::vector<std::string> device_list_paths(const std::string& executable_folder);

// Reads every file of device_list_paths; a file that cannot be read (missing, no regular file,
// larger than 1 MiB) or has a faulty line adds a line to `problems` and what came before its fault.
DeviceList load_device_list(const std::string& executable_folder, std::vector<std::string>& problems);

}  // namespace tapsmith::jtag
