// Reading the chain: how many devices, each one's IDCODE (or none) and instruction register
// length, and the faults of the wiring, from scans after a TAP reset. Bounded: at most
// max_chain_devices devices and max_chain_ir_bits instruction register bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/device_list.hpp"
#include "jtag/scan_record.hpp"

namespace tapsmith::jtag {

class ScanEngine;

inline constexpr std::uint32_t max_chain_devices = 64;
inline constexpr std::uint32_t max_chain_ir_bits = 4096;
// Long enough for 64 IDCODEs and 64 ones after them.
inline constexpr std::uint32_t detect_dr_bits = max_chain_devices * 32 + 64;
// Long enough for 4096 instruction bits, 64 zeros after them and ones to fill every register.
inline constexpr std::uint32_t detect_ir_bits = max_chain_ir_bits + 64 + 64;

struct DetectedDevice {
    std::optional<std::uint32_t> idcode;  // none: the device answered a single 0 (BYPASS after reset)
    std::uint32_t ir_length = 0;          // 0 while not known
    bool ir_from_list = false;            // the IR length is devices.conf's, not only the capture's
    bool ir_ambiguous = false;            // the capture pattern allows other lengths here
    std::string name;                     // devices.conf's name, empty when not listed
};

enum class ChainFault {
    none,
    tdo_stuck_low,     // every bit read 0
    tdo_stuck_high,    // every bit read 1, whatever was shifted in
    broken,            // the ones shifted in never came back
    too_many_devices,  // more than max_chain_devices
    ir_too_long,       // no end of the instruction registers within max_chain_ir_bits
    ir_pattern,        // the IR capture does not split into the devices found
    unstable_idcode,   // two reads of the IDCODEs differ
};

struct ChainReading {
    std::vector<DetectedDevice> devices;  // from 0, nearest TDO
    std::uint32_t ir_total = 0;
    bool ir_ambiguous = false;
    ChainFault fault = ChainFault::none;
    std::string fault_text;  // the fault in plain words, with what to check
    bool aborted = false;    // Abort ended the reading between two scans: it is not whole
};

// What the data registers gave after a reset with ones shifted in: the devices in TDO order,
// or a fault. `bits` holds `length` captured bits, the first one out at bit 0.
struct DrParse {
    std::vector<std::optional<std::uint32_t>> idcodes;
    ChainFault fault = ChainFault::none;
};
DrParse parse_dr_capture(std::span<const std::uint8_t> bits, std::uint32_t length);

// Splits `total` captured instruction bits among `lengths.size()` devices: an entry of `lengths`
// above 0 is that device's known length, 0 lets the capture decide. Every device's capture
// starts with 1, 0 (the two bits IEEE 1149.1 fixes). Fills `lengths` with the split that gives
// the earlier devices their shortest lengths and `ambiguous` for the devices whose length
// another split would change; false when no split fits.
bool split_ir_capture(std::span<const std::uint8_t> bits, std::uint32_t total, std::vector<std::uint32_t>& lengths,
                      std::vector<bool>& ambiguous);

// Runs the scans through the engine. Lives as long as its user; its scan records are made once.
class ChainDetector {
public:
    ChainDetector();

    // Resets the TAPs, reads the chain twice (the IDCODEs must agree) and the instruction
    // registers once, then resets again. After every scan the engine's front end processes its
    // events; an Abort then ends the reading (aborted, the TAPs reset). `tck_text` names the
    // TCK in the unstable-IDCODE message ("6 Mhz."). Nothing is read in a dry run: the result
    // is then an empty chain.
    ChainReading read(ScanEngine& engine, const DeviceList& devices, std::string_view tck_text);

private:
    void scan_dr(ScanEngine& engine, bool ones);
    void scan_ir(ScanEngine& engine, std::uint32_t leading_zeros);

    ScanRecord none_;
    ScanRecord none_trailer_;
    ScanRecord dr_;
    ScanRecord ir_;
    std::vector<std::uint8_t> first_ir_;
};

// The cells of one device's line of the detect table, as the command line prints them and the
// window shows them: "0x0150803F" or "none", the maker ("bank 3 code 0x12" when unknown, "(BYPASS
// after reset)" without IDCODE), "0x1508", the version, the IR length ("10", "5?" where the
// capture allows another, "-" unknown) and devices.conf's name.
struct ChainTableRow {
    std::string index;
    std::string idcode;
    std::string manufacturer;
    std::string part;
    std::string version;
    std::string ir_length;
    std::string name;
};
ChainTableRow chain_table_row(const ChainReading& reading, std::size_t k);

// The detect table: a head line, one line per device, and a summary line unless a fault ended
// the reading (the caller says the fault).
std::string format_chain_table(const ChainReading& reading);

}  // namespace tapsmith::jtag
