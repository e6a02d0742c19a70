// The station file, read line by line so that every fault can name its line.
#include "production/station_file.hpp"

#include <strings.h>

#include <charconv>
#include <cmath>

#include "platform/text_words.hpp"

namespace tapsmith::cli {

namespace {

bool named(std::string_view text, const char* name) {
    return text.size() == std::char_traits<char>::length(name) && ::strncasecmp(text.data(), name, text.size()) == 0;
}

// "[slot left]" names slot "left".
std::optional<std::string> slot_name(std::string_view section) {
    if (section.size() <= 5 || ::strncasecmp(section.data(), "slot ", 5) != 0) return std::nullopt;
    std::string name(platform::trim(section.substr(5)));
    if (name.empty()) return std::nullopt;
    return name;
}

// A key seen in the section being read, and its line.
struct SeenKey {
    std::string key;
    std::size_t line = 0;
};

// The reader's place: the section being read and what it has seen.
struct Reader {
    StationFile station;
    enum class In { Nothing, Station, Slot } in = In::Nothing;
    std::string section;  // as written, for messages
    std::vector<SeenKey> keys;
    std::vector<std::size_t> slot_lines;  // where each slot's section begins
    std::size_t station_line = 0;
};

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// The section header `header` (without its brackets) at `line`; false with `error` set when it
// is refused.
bool begin_section(Reader& r, std::string_view header, std::size_t line, std::string& error) {
    r.section = std::string(header);
    r.keys.clear();
    if (named(header, "station")) {
        if (r.station_line != 0) {
            error = at_line(line) + "a second [station] (the first is at line " + std::to_string(r.station_line) + ")";
            return false;
        }
        r.station_line = line;
        r.in = Reader::In::Station;
        return true;
    }
    const auto name = slot_name(header);
    if (!name) {
        error = at_line(line) + "unknown section [" + r.section + "] (a slot is [slot NAME])";
        return false;
    }
    for (std::size_t k = 0; k < r.station.slots.size(); ++k) {
        if (::strcasecmp(r.station.slots[k].name.c_str(), name->c_str()) == 0) {
            error = at_line(line) + "a second slot named \"" + *name + "\" (the first is at line " +
                    std::to_string(r.slot_lines[k]) + "; names are compared ignoring case)";
            return false;
        }
    }
    if (r.station.slots.size() == max_station_slots) {
        error = at_line(line) + "more than " + std::to_string(max_station_slots) + " slots";
        return false;
    }
    StationSlot slot;
    slot.name = *name;
    r.station.slots.push_back(std::move(slot));
    r.slot_lines.push_back(line);
    r.in = Reader::In::Slot;
    return true;
}

bool set_timeout(StationFile& station, const std::string& v, std::string& error) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(seconds) || seconds <= 0) {
        error = "[station]: timeout is a number of seconds above 0, not \"" + v + "\"";
        return false;
    }
    station.timeout_s = seconds;
    return true;
}

bool set_slot_key(StationSlot& slot, const std::string& section, std::string_view key, const std::string& v,
                  std::string& error) {
    std::string* field = named(key, "device")     ? &slot.device
                         : named(key, "port")     ? &slot.port
                         : named(key, "target")   ? &slot.target
                         : named(key, "serial")   ? &slot.adapter_serial
                         : named(key, "usb_path") ? &slot.usb_path
                                                  : nullptr;
    if (field == nullptr) {
        error = "[" + section + "]: unknown key \"" + std::string(key) + "\"";
        return false;
    }
    if (v.empty()) {
        error = "[" + section + "]: " + std::string(key) + " has no value";
        return false;
    }
    *field = v;
    return true;
}

// The line `text` (`line`, counted from 1) of the file; false with `error` set when it is refused.
bool read_line(Reader& r, std::string_view text, std::size_t line, std::string& error) {
    const std::string_view t = platform::trim(text);
    if (t.empty() || t.front() == ';' || t.front() == '#') return true;
    if (t.front() == '[') {
        if (t.back() != ']') {
            error = at_line(line) + "a section without its ']'";
            return false;
        }
        return begin_section(r, platform::trim(t.substr(1, t.size() - 2)), line, error);
    }
    const std::size_t equals = t.find('=');
    if (equals == std::string_view::npos) {
        error = at_line(line) + "\"" + std::string(t) + "\" is no KEY = VALUE line";
        return false;
    }
    const std::string_view key = platform::trim(t.substr(0, equals));
    const std::string value(platform::trim(t.substr(equals + 1)));
    if (key.empty()) {
        error = at_line(line) + "a value without its key";
        return false;
    }
    if (r.in == Reader::In::Nothing) {
        error = at_line(line) + "the key \"" + std::string(key) + "\" comes before any section";
        return false;
    }
    for (const SeenKey& seen : r.keys) {
        if (named(key, seen.key.c_str())) {
            error = at_line(line) + "[" + r.section + "]: a second " + std::string(key) + " (the first is at line " +
                    std::to_string(seen.line) + ")";
            return false;
        }
    }
    r.keys.push_back({std::string(key), line});
    const bool taken =
        r.in == Reader::In::Station
            ? (named(key, "timeout") ? set_timeout(r.station, value, error)
                                     : (error = "[station]: unknown key \"" + std::string(key) + "\"", false))
            : set_slot_key(r.station.slots.back(), r.section, key, value, error);
    if (!taken) error = at_line(line) + error;
    return taken;
}

}  // namespace

std::optional<StationFile> parse_station_file(const std::string& text, std::string& error) {
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // a UTF-8 byte order mark
    Reader r;
    for (std::size_t line = 1; !rest.empty(); ++line) {
        const std::size_t end = rest.find('\n');
        const std::string_view this_line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (this_line.find('\0') != std::string_view::npos) {
            error = at_line(line) + "a NUL byte";
            return std::nullopt;
        }
        if (!read_line(r, this_line, line, error)) return std::nullopt;
    }
    if (r.station.slots.empty()) {
        error = "no slot (a slot is a section [slot NAME])";
        return std::nullopt;
    }
    return std::move(r.station);
}

}  // namespace tapsmith::cli
