// The steps of a connection that every USB driver takes in one order, and the messages that end
// it when one fails: the driver's configuration file is read, the adapter this process was told
// to use is put over what it says, the bus is searched, and the device that Port N names is
// chosen and claimed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link.hpp"
#include "usb_selection.hpp"

namespace tapsmith::usb {

// Where a driver's configuration file is looked for (config_file.hpp): the file `variable`
// names, else `file_name` in the usual folders, the last of them `library_folder`.
struct ConfigPlace {
    const char* variable;
    const char* file_name;
    std::string library_folder;
};

// Reads the text of a configuration file; false with `error` naming `source` and the line.
using ConfigParser = std::function<bool(std::string_view text, const std::string& source, std::string& error)>;

class UsbOpening {
public:
    // Reads the configuration file found at `place` with `parse` (no file found: nothing).
    UsbOpening(const ConfigPlace& place, const ConfigParser& parse);
    // The same with a driver's parse function, which fills `config`.
    template <class Config>
    UsbOpening(const ConfigPlace& place, Config& config,
               bool (*parse)(std::string_view, const std::string&, Config&, std::string&))
        : UsbOpening(place, [&config, parse](std::string_view text, const std::string& source, std::string& error) {
              return parse(text, source, config, error);
          }) {}

    // Whether the file could not be read or parsed, and the link lost with its fault.
    bool failed() const { return !problem_.empty(); }
    std::unique_ptr<driver_kit::Link> lost() const { return driver_kit::lost_link(problem_); }

    // Puts the adapter this process was told to use over `selection` (it wins over the file's).
    // The messages name the file where it narrowed the choice: by `selection`'s keys, or by one
    // of the driver's own (`narrowed_by_driver_key`).
    void choose(UsbSelection& selection, bool narrowed_by_driver_key = false);

    // "cannot search the USB bus: PROBLEM"
    static std::unique_ptr<driver_kit::Link> cannot_search(const std::string& problem);
    // "no WHAT #PORT found (N matching connected[MORE][, as FILE describes][, serial S][, at USB
    // port P])": `what` names the devices looked for ("device 09fb:6001", "CMSIS-DAP probe"),
    // `connected` counts those that fit.
    std::unique_ptr<driver_kit::Link> no_device(const std::string& what, std::uint8_t port, std::size_t connected,
                                                const std::string& more = "") const;
    // "cannot claim NAME: another driver or program holds it, or this user may not open it (the
    // udev rule 70-tapsmith.rules gives the logged-in user access): PROBLEM"
    static std::unique_ptr<driver_kit::Link> cannot_claim(const std::string& name, const std::string& problem);

private:
    std::string source_;     // the file read; empty for none
    std::string problem_;    // why it could not be read
    std::string narrowing_;  // what no_device adds: the file, the serial, the port path
};

}  // namespace tapsmith::usb
