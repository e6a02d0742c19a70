// The stand-in probe's transports: requests run through the command processor as they come,
// answers wait in order until the driver takes them; a HID probe's reports are padded to the
// packet size both ways.
#include "dap_engine.hpp"

#include <algorithm>
#include <cstring>

#include "dap_protocol.hpp"

namespace tapsmith::cmsis_dap::testing {

namespace {

class EngineTransport final : public DapTransport {
public:
    EngineTransport(const EngineOptions& options, bool hid)
        : options_(options), hid_(hid),
          record_(options.record_file.empty() ? nullptr : std::fopen(options.record_file.c_str(), "a")),
          processor_(options.chain, {}, record_, options.probe), report_size_(hid_report_size) {}
    ~EngineTransport() override {
        processor_.finish();
        state().counters.probe = processor_.counters();
        ++state().counters.closes;
        if (record_ != nullptr) std::fclose(record_);
    }
    EngineTransport(const EngineTransport&) = delete;
    EngineTransport& operator=(const EngineTransport&) = delete;

    void set_packet_size(std::size_t size) override { report_size_ = size; }

    bool send(const std::uint8_t* packet, std::size_t size, std::string& problem) override {
        EngineCounters& c = state().counters;
        if (options_.unplug_after_writes != 0 && c.writes >= options_.unplug_after_writes) {
            problem =
                hid_ ? "HID error while writing: No such device" : "USB error while writing: LIBUSB_ERROR_NO_DEVICE";
            return false;
        }
        ++c.writes;
        if (answers_.size() + 1 > options_.probe.packet_count)
            return complain("more than " + std::to_string(options_.probe.packet_count) + " requests in flight",
                            problem);
        std::vector<std::uint8_t> request(packet, packet + size);
        // A HID report is always the packet size long: the probe sees the padding too.
        if (hid_) {
            if (size > report_size_) return complain("a request longer than the HID report", problem);
            request.resize(report_size_, 0);
        }
        std::vector<std::uint8_t> answer;
        if (!processor_.execute(request.data(), request.size(), answer)) return complain(processor_.problem(), problem);
        c.probe = processor_.counters();
        if (hid_) answer.resize(std::max<std::size_t>(answer.size(), report_size_), 0);
        answers_.push_back(std::move(answer));
        c.max_in_flight = std::max<std::uint64_t>(c.max_in_flight, answers_.size());
        return true;
    }

    long receive(std::uint8_t* packet, std::size_t capacity, std::string& problem) override {
        if (options_.silent || answers_.empty()) {
            if (answers_.empty() && !options_.silent) complain("an answer waited for without a request", problem);
            problem = "no answer within 5000 ms";
            return -1;
        }
        std::vector<std::uint8_t> answer = std::move(answers_.front());
        answers_.pop_front();
        ++state().counters.reads;
        const std::size_t n = std::min(answer.size(), capacity);
        std::memcpy(packet, answer.data(), n);
        return static_cast<long>(n);
    }

private:
    EngineState& state() { return *options_.state; }
    bool complain(const std::string& what, std::string& problem) {
        if (state().complaint.empty()) state().complaint = what;
        problem = "the stand-in probe refused: " + what;
        return false;
    }

    EngineOptions options_;
    bool hid_;
    std::FILE* record_;
    sim::DapProcessor processor_;
    std::size_t report_size_;
    std::deque<std::vector<std::uint8_t>> answers_;
};

}  // namespace

bool EngineUsb::list(std::vector<ProbeInfo>& found, std::string&) {
    found = options_.probes;
    return true;
}

std::unique_ptr<DapTransport> EngineUsb::open(std::size_t index, bool bulk, std::string& problem) {
    if (index >= options_.probes.size()) {
        problem = "no such probe";
        return nullptr;
    }
    const ProbeInfo& p = options_.probes[index];
    if (options_.busy) {
        problem = bulk ? "USB error while claiming the interface: LIBUSB_ERROR_BUSY"
                       : "no hidraw device for its HID interface could be opened";
        return nullptr;
    }
    if (bulk ? !p.bulk : !p.hid) {
        problem = "the probe has no such interface";
        return nullptr;
    }
    ++(bulk ? options_.state->counters.opened_bulk : options_.state->counters.opened_hid);
    options_.state->counters.last_opened = index;
    return std::make_unique<EngineTransport>(options_, !bulk);
}

}  // namespace tapsmith::cmsis_dap::testing
