// Held bytes written whole, the bytes asked for read back, and the captured bits put in place.
#include "batching_link.hpp"

#include <algorithm>

namespace tapsmith::usb {

BatchingLink::BatchingLink(std::unique_ptr<FtdiUsb> usb, std::string name, std::string_view who, std::size_t max_write,
                           std::uint64_t read_deadline_ms)
    : usb_(std::move(usb)), name_(std::move(name)), who_(who), max_write_(max_write),
      read_deadline_ms_(read_deadline_ms) {
    out_.reserve(max_write);
}

BatchingLink::~BatchingLink() { usb_->close(); }

void BatchingLink::read_back(std::size_t bytes, std::uint8_t* tdo, std::uint32_t index, std::uint32_t count,
                             std::uint32_t first) {
    if (tdo != nullptr) captures_.push_back({tdo, index, static_cast<std::uint32_t>(expected_ * 8 + first), count});
    expected_ += bytes;
}

bool BatchingLink::send() {
    if (lost()) return false;
    const bool sent = write_all(out_.data(), out_.size());
    out_.clear();
    if (sent && expected_ > 0) {
        in_.resize(expected_);
        if (read_exactly(in_.data(), expected_))
            for (const driver_kit::Capture& c : captures_) driver_kit::place(c, in_.data());
    }
    captures_.clear();
    expected_ = 0;
    return !lost();
}

bool BatchingLink::write_all(const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const int n = usb_->write(data + done, static_cast<int>(std::min(size - done, max_write_)));
        if (n <= 0) {
            lose(name_ + ": USB error while writing: " + usb_->error_text());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool BatchingLink::read_exactly(std::uint8_t* data, std::size_t size) {
    const std::uint64_t deadline = usb_->now_ms() + read_deadline_ms_;
    std::size_t done = 0;
    while (done < size) {
        const int n = usb_->read(data + done, static_cast<int>(size - done));
        if (n < 0) {
            lose(name_ + ": USB error while reading: " + usb_->error_text());
            return false;
        }
        done += static_cast<std::size_t>(n);
        if (n == 0 && usb_->now_ms() > deadline) {
            lose(name_ + ": no answer from the " + who_ + " within " + std::to_string(read_deadline_ms_) + " ms (" +
                 std::to_string(done) + " of " + std::to_string(size) + " bytes)");
            return false;
        }
    }
    return true;
}

}  // namespace tapsmith::usb
