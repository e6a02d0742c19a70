// The Device list: every adapter model, the driver library it is played through and how; the
// window's drop-down, the CLI's --device, the result record and the adapter's connection all
// read this one table. A new adapter is a Device name and a row here, its library's build and
// install (drivers/, packaging/CMakeLists.txt), and its name in the man page's and the bash
// completion's --device lists, which tests/cli/flag_lists_test.cpp holds to this table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/library_files.hpp"

namespace tapsmith::run {

// A Device list position, as the settings file stores it; None: no Device chosen.
enum class Device : std::int8_t {
    None = -1,
    Corvex = 0,
    Corvex2 = 1,
    Ftdi = 2,
    Network = 3,
    UsbBlaster = 4,
    CmsisDap = 5
};

struct DeviceRow {
    Device device;
    // The name in the window's list, in the record's "device", and (in any case) for --device.
    std::string_view name;
    // The device kind the adapter connects as (its connection state); 5 stands for "not
    // connected" and is no device's.
    std::uint8_t kind;
    // The driver library's file name, loaded from the executables' folder.
    std::string_view library;
    // The least file version of the library that is taken, as two halves (2.0.0.1 is
    // 0x00020000, 0x00000001).
    std::uint32_t minimum_most_significant;
    std::uint32_t minimum_least_significant;
    // Handed to jtag_driver_configuration after init_jtag_controller.
    std::uint32_t configuration_flags;
    // The forms of Target text the device is reached by (a protocol and ":", then HOST:PORT);
    // none for a device that takes no Target, whose Target box the window disables.
    std::array<std::string_view, 2> target_forms;

    constexpr bool takes_target() const { return !target_forms[0].empty(); }
};

// In Device order: row k is the list's position k.
inline constexpr std::array<DeviceRow, 6> device_table = {{
    {Device::Corvex, "Corvex", 2, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), 0x00020000, 0x00000001, 256, {}},
    {Device::Corvex2, "Corvex2", 3, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"), 0x00020000, 0x00000000, 768, {}},
    {Device::Ftdi, "FTDI", 4, TAPSMITH_LIBRARY_FILE("tapsmith-ftdi"), 0x00010000, 0x00000000, 0, {}},
    {Device::Network,
     "Network",
     6,
     TAPSMITH_LIBRARY_FILE("tapsmith-network"),
     0x00010000,
     0x00000000,
     0,
     {"xvc:", "rbb:"}},
    {Device::UsbBlaster, "USB-Blaster", 7, TAPSMITH_LIBRARY_FILE("tapsmith-usbblaster"), 0x00010000, 0x00000000, 0, {}},
    {Device::CmsisDap,
     "CMSIS-DAP",
     8,
     TAPSMITH_LIBRARY_FILE("tapsmith-cmsis-dap"),
     0x00010000,
     0x00000000,
     0,
     {"dap:"}},
}};

constexpr bool rows_in_device_order() {
    for (std::size_t k = 0; k < device_table.size(); ++k)
        if (static_cast<std::size_t>(device_table[k].device) != k) return false;
    return true;
}
static_assert(rows_in_device_order(), "row k of the device table is Device position k");

// The row of a Device; null for None and any value outside the list.
constexpr const DeviceRow* device_row(Device device) {
    const int k = static_cast<int>(device);
    return k >= 0 && k < static_cast<int>(device_table.size()) ? &device_table[static_cast<std::size_t>(k)] : nullptr;
}

// The row of a device kind; null for a kind that is no device's.
constexpr const DeviceRow* device_of_kind(std::uint8_t kind) {
    for (const DeviceRow& row : device_table)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace tapsmith::run
