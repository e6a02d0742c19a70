// Reading a USB driver's configuration, and the messages of a connection that could not be made.
#include "usb_opening.hpp"

#include "config_file.hpp"

namespace tapsmith::usb {

UsbOpening::UsbOpening(const ConfigPlace& place, const ConfigParser& parse)
    : source_(driver_kit::find_config_file(place.variable, place.file_name, place.library_folder)) {
    std::string text;
    if (!source_.empty() && driver_kit::read_config_file(source_, text, problem_)) parse(text, source_, problem_);
}

void UsbOpening::choose(UsbSelection& selection, bool narrowed_by_driver_key) {
    const bool narrowed_by_file = selection.id || selection.serial || selection.usb_path || narrowed_by_driver_key;
    narrowing_ = narrowed_by_file ? ", as " + source_ + " describes" : "";
    narrowing_ += take_adapter_choice(selection);
}

std::unique_ptr<driver_kit::Link> UsbOpening::cannot_search(const std::string& problem) {
    return driver_kit::lost_link("cannot search the USB bus: " + problem);
}

std::unique_ptr<driver_kit::Link> UsbOpening::no_device(const std::string& what, std::uint8_t port,
                                                        std::size_t connected, const std::string& more) const {
    return driver_kit::lost_link("no " + what + " #" + std::to_string(port) + " found (" + std::to_string(connected) +
                                 " matching connected" + more + narrowing_ + ")");
}

std::unique_ptr<driver_kit::Link> UsbOpening::cannot_claim(const std::string& name, const std::string& problem) {
    return driver_kit::lost_link("cannot claim " + name +
                                 ": another driver or program holds it, or this user may not open it (the udev rule "
                                 "70-tapsmith.rules gives the logged-in user access): " +
                                 problem);
}

}  // namespace tapsmith::usb
