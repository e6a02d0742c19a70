// The station file, read with SimpleIni.
#include "production/station_file.hpp"

#define SI_NO_CONVERSION  // plain bytes: names, serials and targets are passed on as written
#include <SimpleIni.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <list>

#include "platform/text_words.hpp"

namespace tapsmith::cli {

namespace {

bool named(const char* text, const char* name) { return ::strcasecmp(text, name) == 0; }

// "[slot left]" names slot "left".
std::optional<std::string> slot_name(const std::string& section) {
    if (section.size() <= 5 || ::strncasecmp(section.c_str(), "slot ", 5) != 0) return std::nullopt;
    std::string name(platform::trim(std::string_view(section).substr(5)));
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

std::optional<StationFile> parse_station_file(const std::string& text, std::string& error) {
    CSimpleIniA ini(false, false, false);
    if (ini.LoadData(text.data(), text.size()) < 0) {
        error = "not an INI file";
        return std::nullopt;
    }
    StationFile station;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& section : sections) {
        const std::string section_name = section.pItem;
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.pItem, keys);
        keys.sort(CSimpleIniA::Entry::LoadOrder());
        const auto value_of = [&](const char* key) {
            return std::string(platform::trim(ini.GetValue(section.pItem, key, "")));
        };
        if (section_name.empty() && keys.empty()) continue;
        if (named(section.pItem, "station")) {
            for (const auto& key : keys) {
                if (!named(key.pItem, "timeout")) {
                    error = "[station]: unknown key \"" + std::string(key.pItem) + "\"";
                    return std::nullopt;
                }
                const std::string v = value_of(key.pItem);
                double seconds = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
                if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(seconds) || seconds <= 0) {
                    error = "[station]: timeout is a number of seconds above 0, not \"" + v + "\"";
                    return std::nullopt;
                }
                station.timeout_s = seconds;
            }
            continue;
        }
        const auto name = slot_name(section_name);
        if (!name) {
            error = "unknown section [" + section_name + "] (a slot is [slot NAME])";
            return std::nullopt;
        }
        for (const StationSlot& s : station.slots) {
            if (s.name == *name) {
                error = "two slots are named \"" + *name + "\"";
                return std::nullopt;
            }
        }
        StationSlot slot;
        slot.name = *name;
        for (const auto& key : keys) {
            const std::string v = value_of(key.pItem);
            std::string* field = named(key.pItem, "device")     ? &slot.device
                                 : named(key.pItem, "port")     ? &slot.port
                                 : named(key.pItem, "target")   ? &slot.target
                                 : named(key.pItem, "serial")   ? &slot.adapter_serial
                                 : named(key.pItem, "usb_path") ? &slot.usb_path
                                                                : nullptr;
            if (field == nullptr) {
                error = "[" + section_name + "]: unknown key \"" + std::string(key.pItem) + "\"";
                return std::nullopt;
            }
            if (v.empty()) {
                error = "[" + section_name + "]: " + std::string(key.pItem) + " has no value";
                return std::nullopt;
            }
            *field = v;
        }
        if (station.slots.size() == max_station_slots) {
            error = "more than " + std::to_string(max_station_slots) + " slots";
            return std::nullopt;
        }
        station.slots.push_back(std::move(slot));
    }
    if (station.slots.empty()) {
        error = "no slot (a slot is a section [slot NAME])";
        return std::nullopt;
    }
    return station;
}

}  // namespace tapsmith::cli
