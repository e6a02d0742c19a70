// The CMSIS-DAP command processor: DAP_Info, DAP_Connect, DAP_Disconnect, DAP_SWJ_Clock,
// DAP_SWJ_Pins, DAP_SWJ_Sequence, DAP_JTAG_Sequence, DAP_HostStatus and DAP_Delay; any other
// command is answered 0xFF.
#include "dap_processor.hpp"

#include <algorithm>

#include "dap_protocol.hpp"
#include "sim_config.hpp"

namespace tapsmith::sim {

using namespace cmsis_dap;

namespace {

std::uint32_t word_at(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

DapProcessor::DapProcessor(const std::vector<DeviceConfig>& devices, const ChainFaults& faults, std::FILE* record,
                           DapProbeOptions options)
    : options_(std::move(options)), chain_(devices.empty() ? default_chain() : devices, faults), recorder_(record) {}

bool DapProcessor::refuse(const std::string& why) {
    problem_ = why;
    return false;
}

void DapProcessor::info(std::uint8_t id, std::vector<std::uint8_t>& answer) const {
    const auto text = [&](const std::string& s) {
        // Strings are sent with their terminating zero, the length counting it.
        answer.push_back(static_cast<std::uint8_t>(s.size() + 1));
        answer.insert(answer.end(), s.begin(), s.end());
        answer.push_back(0);
    };
    switch (id) {
    case info_vendor: text("Tapsmith"); break;
    case info_product: text(options_.product); break;
    case info_serial: text(options_.serial); break;
    case info_protocol_version: text("2.1.1"); break;
    case info_firmware_version: text("1.0"); break;
    case info_capabilities: answer.insert(answer.end(), {1, options_.capabilities}); break;
    case info_packet_count: answer.insert(answer.end(), {1, options_.packet_count}); break;
    case info_packet_size:
        answer.insert(answer.end(), {2, static_cast<std::uint8_t>(options_.packet_size & 0xff),
                                     static_cast<std::uint8_t>(options_.packet_size >> 8)});
        break;
    default: answer.push_back(0);  // no such information
    }
}

bool DapProcessor::execute(const std::uint8_t* request, std::size_t size, std::vector<std::uint8_t>& answer) {
    answer.clear();
    if (size == 0) return refuse("an empty request");
    if (size > options_.packet_size)
        return refuse("a request of " + std::to_string(size) + " bytes, longer than the packet size " +
                      std::to_string(options_.packet_size));
    ++counters_.requests;
    counters_.request_bytes += size;
    const std::uint8_t command = request[0];
    if (std::find(options_.unknown_commands.begin(), options_.unknown_commands.end(), command) !=
        options_.unknown_commands.end()) {
        answer.push_back(dap_invalid);
        return true;
    }
    // The bytes a command needs after its identifier; a shorter request is cut short.
    const auto needs = [&](std::size_t n) {
        return size >= 1 + n || refuse(std::string("a request cut short: ") + command_name(command));
    };
    answer.push_back(command);
    switch (command) {
    case dap_info:
        if (!needs(1)) return false;
        info(request[1], answer);
        return true;
    case dap_host_status:
        if (!needs(2)) return false;
        answer.push_back(dap_ok);
        return true;
    case dap_connect: {
        if (!needs(1)) return false;
        std::uint8_t port = request[1] == port_default ? port_jtag : request[1];
        const std::uint8_t wanted = port == port_jtag ? capability_jtag : port == port_swd ? capability_swd : 0;
        if ((options_.capabilities & wanted) == 0) port = 0;
        counters_.connected_port = port;
        answer.push_back(port);
        return true;
    }
    case dap_disconnect:
        counters_.connected_port = 0;
        ++counters_.disconnects;
        answer.push_back(dap_ok);
        return true;
    case dap_delay:
        if (!needs(2)) return false;
        answer.push_back(dap_ok);
        return true;
    case dap_swj_clock:
        if (!needs(4)) return false;
        counters_.clock_hz = word_at(request + 1);
        answer.push_back(counters_.clock_hz == 0 ? dap_error : dap_ok);
        return true;
    case dap_swj_pins: {
        if (!needs(6)) return false;
        const std::uint8_t output = request[1];
        const std::uint8_t select = request[2];
        if ((select & pin_ntrst) != 0) {
            trst_active_ = (output & pin_ntrst) == 0;
            recorder_.set_trst(trst_active_);
            chain_.set_trst(trst_active_);
        }
        answer.push_back(
            static_cast<std::uint8_t>((chain_.tdo() ? pin_tdo : 0) | (trst_active_ ? 0 : pin_ntrst) | pin_nreset));
        return true;
    }
    case dap_swj_sequence: {
        if (!needs(1)) return false;
        const std::uint32_t bits = request[1] == 0 ? 256 : request[1];
        if (!needs(1 + (bits + 7) / 8)) return false;
        for (std::uint32_t i = 0; i < bits; ++i) {
            const bool tms = (request[2 + i / 8] >> (i % 8) & 1) != 0;
            recorder_.clock(tms, true);
            chain_.clock(tms, true);
        }
        counters_.cycles += bits;
        answer.push_back(dap_ok);
        return true;
    }
    case dap_jtag_sequence: return jtag_sequence(request, size, answer);
    default: answer.back() = dap_invalid; return true;
    }
}

bool DapProcessor::jtag_sequence(const std::uint8_t* request, std::size_t size, std::vector<std::uint8_t>& answer) {
    if (size < 2) return refuse("a request cut short: DAP_JTAG_Sequence");
    ++counters_.jtag_packets;
    answer.push_back(dap_ok);
    const std::uint32_t count = request[1];
    std::size_t at = 2;
    for (std::uint32_t s = 0; s < count; ++s) {
        if (at >= size)
            return refuse("a DAP_JTAG_Sequence cut short: sequence " + std::to_string(s) + " of " +
                          std::to_string(count));
        const std::uint8_t info = request[at++];
        const std::uint32_t cycles =
            (info & sequence_cycles_mask) == 0 ? max_sequence_cycles : info & sequence_cycles_mask;
        const bool tms = (info & sequence_tms) != 0;
        const bool capture = (info & sequence_capture) != 0;
        const std::size_t bytes = (cycles + 7) / 8;
        if (at + bytes > size)
            return refuse("a DAP_JTAG_Sequence cut short in the TDI bits of sequence " + std::to_string(s));
        const std::size_t tdo_at = answer.size();
        if (capture) answer.resize(answer.size() + bytes, 0);
        for (std::uint32_t i = 0; i < cycles; ++i) {
            const bool tdi = (request[at + i / 8] >> (i % 8) & 1) != 0;
            // TDO is read before the rising edge that shifts the next bit out.
            if (capture && chain_.tdo())
                answer[tdo_at + i / 8] = static_cast<std::uint8_t>(answer[tdo_at + i / 8] | 1u << (i % 8));
            recorder_.clock(tms, tdi);
            chain_.clock(tms, tdi);
        }
        at += bytes;
        ++counters_.sequences;
        if (capture) ++counters_.capturing_sequences;
        counters_.cycles += cycles;
    }
    if (answer.size() > options_.packet_size)
        return refuse("the answer to a DAP_JTAG_Sequence would be " + std::to_string(answer.size()) +
                      " bytes, longer than the packet size " + std::to_string(options_.packet_size));
    if (options_.fault_after_sequences != 0 && counters_.jtag_packets > options_.fault_after_sequences) {
        if (options_.fault == "error") answer.resize(2), answer[1] = dap_error;
        else if (options_.fault == "short") answer.pop_back();
        else if (options_.fault == "garbled") answer[0] = dap_swj_sequence;
    }
    return true;
}

}  // namespace tapsmith::sim
