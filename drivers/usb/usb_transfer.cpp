// Whole writes and reads over the FtdiUsb seam.
#include "usb_transfer.hpp"

#include <algorithm>

namespace tapsmith::usb {

std::string usb_write_all(FtdiUsb& usb, const std::uint8_t* data, std::size_t size, std::size_t max_write) {
    for (std::size_t done = 0; done < size;) {
        const int n = usb.write(data + done, static_cast<int>(std::min(size - done, max_write)));
        if (n <= 0) return "USB error while writing: " + usb.error_text();
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::string usb_read_exactly(FtdiUsb& usb, std::uint8_t* data, std::size_t size, std::uint64_t deadline_ms,
                             std::string_view who) {
    const std::uint64_t deadline = usb.now_ms() + deadline_ms;
    std::size_t done = 0;
    while (done < size) {
        const int n = usb.read(data + done, static_cast<int>(size - done));
        if (n < 0) return "USB error while reading: " + usb.error_text();
        done += static_cast<std::size_t>(n);
        if (n == 0 && usb.now_ms() > deadline)
            return "no answer from the " + std::string(who) + " within " + std::to_string(deadline_ms) + " ms (" +
                   std::to_string(done) + " of " + std::to_string(size) + " bytes)";
    }
    return {};
}

}  // namespace tapsmith::usb
