// The table of known adapters, the configuration file's keys and the order of Port numbers.
#include "adapter_table.hpp"

#include <algorithm>

#include "config_file.hpp"

namespace tapsmith::ftdi {

namespace {

using driver_kit::parse_number;
using driver_kit::words;

constexpr usb::UsbId ftdi_2232h{0x0403, 0x6010};
constexpr usb::UsbId ftdi_4232h{0x0403, 0x6011};
constexpr usb::UsbId ftdi_232h{0x0403, 0x6014};

// The sources of the layouts are in README.md.
std::vector<AdapterRow> make_table() {
    return {
        {"Digilent JTAG-HS2", ftdi_232h, "Digilent Adept USB Device", 0, {0x00e8, 0x60eb, {}, {}}},
        {"FTDI C232HM", ftdi_232h, "C232HM", 0, {0x4008, 0x400b, {}, {}}},
        {"Tigard", ftdi_2232h, "Tigard", 1, {0x0038, 0x003b, {0x0010, 0}, {0x0020, 0}}},
        {"Olimex ARM-USB-TINY-H", {0x15ba, 0x002a}, "", 0, {0x0808, 0x0a1b, {0x0100, 0x0100}, {0, 0x0200}}},
        {"Olimex ARM-USB-OCD-H", {0x15ba, 0x002b}, "", 0, {0x0908, 0x0b1b, {0x0100, 0}, {0, 0x0200}}},
        {"FT2232H", ftdi_2232h, "", 0, {}},
        {"FT4232H", ftdi_4232h, "", 0, {}},
        {"FT232H", ftdi_232h, "", 0, {}},
    };
}

std::optional<std::uint16_t> parse_u16(std::string_view s) {
    const auto n = parse_number(s);
    if (!n || *n > 0xffff) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

// "DATA [oe=MASK]" or "oe=MASK".
std::optional<SignalPins> parse_signal(std::string_view value) {
    SignalPins pins;
    for (const std::string_view w : words(value)) {
        const bool oe = w.rfind("oe=", 0) == 0;
        const auto mask = parse_u16(oe ? w.substr(3) : w);
        if (!mask) return std::nullopt;
        (oe ? pins.oe : pins.data) = *mask;
    }
    if (!pins.present()) return std::nullopt;
    return pins;
}

bool fits(const AdapterRow& row, const usb::UsbDevice& device) {
    return row.id == usb::UsbId{device.vid, device.pid} &&
           (row.product.empty() || device.product.rfind(row.product, 0) == 0);
}

}  // namespace

const std::vector<AdapterRow>& known_adapters() {
    static const std::vector<AdapterRow> table = make_table();
    return table;
}

bool parse_ftdi_config(std::string_view text, const std::string& source, FtdiConfig& config, std::string& error) {
    config = FtdiConfig{};
    const auto take = [&](std::string_view key, std::string_view value) -> std::string {
        if (auto taken = usb::take_selection_key(key, value, config)) {
            return *taken;
        } else if (key == "product") {
            if (value.empty()) return "product needs a text";
            config.product = std::string(value);
        } else if (key == "interface") {
            if (value.size() != 1 || value[0] < 'A' || value[0] > 'D') return "interface is A, B, C or D";
            config.interface = value[0] - 'A';
        } else if (key == "layout") {
            const auto w = words(value);
            const auto v = w.size() == 2 ? parse_u16(w[0]) : std::nullopt;
            const auto d = w.size() == 2 ? parse_u16(w[1]) : std::nullopt;
            if (!v || !d) return "layout is VALUE DIRECTION, two 16-bit numbers (low byte ADBUS, high byte ACBUS)";
            if ((*d & 0x0f) != 0x0b)
                return "layout must make TCK, TDI and TMS outputs and TDO an input (direction 0x..0b)";
            config.layout = Layout{*v, *d, {}, {}};
        } else if (key == "trst" || key == "srst") {
            const auto pins = parse_signal(value);
            if (!pins) return std::string(key) + " is a 16-bit pin mask, and/or oe=MASK";
            if (((pins->data | pins->oe) & 0x0f) != 0) return std::string(key) + " cannot be on TCK, TDI, TDO or TMS";
            (key == "trst" ? config.trst : config.srst) = *pins;
        } else {
            return "unknown key \"" + std::string(key) + "\"";
        }
        return {};
    };
    return driver_kit::parse_config_lines(text, source, take, error);
}

std::vector<usb::UsbId> wanted_ids(const FtdiConfig& config) {
    if (config.id) return {*config.id};
    std::vector<usb::UsbId> ids;
    for (const AdapterRow& row : known_adapters())
        if (std::find(ids.begin(), ids.end(), row.id) == ids.end()) ids.push_back(row.id);
    std::sort(ids.begin(), ids.end(),
              [](usb::UsbId a, usb::UsbId b) { return a.vid != b.vid ? a.vid < b.vid : a.pid < b.pid; });
    return ids;
}

std::vector<Candidate> candidates(const std::vector<usb::UsbDevice>& found, const FtdiConfig& config) {
    std::vector<Candidate> out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const usb::UsbDevice& device = found[i];
        const usb::UsbId id{device.vid, device.pid};
        if (!fits(device, config)) continue;
        if (config.product && device.product != *config.product) continue;
        const auto& table = known_adapters();
        const auto row = std::find_if(table.begin(), table.end(), [&](const AdapterRow& r) { return fits(r, device); });
        Candidate c{device, i, row != table.end() ? *row : AdapterRow{"FTDI adapter", id, "", 0, {}}};
        if (row == table.end() && !config.id) continue;
        if (config.interface) c.row.interface = *config.interface;
        if (config.layout) c.row.layout = *config.layout;
        if (config.trst) c.row.layout.trst = *config.trst;
        if (config.srst) c.row.layout.srst = *config.srst;
        out.push_back(std::move(c));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return usb::in_port_order(a.device, b.device); });
    return out;
}

}  // namespace tapsmith::ftdi
