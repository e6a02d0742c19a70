// The rows of the mismatch view: the head line, a line for each part, and the rows of bits.
#include "gui/mismatch_rows.hpp"

#include <algorithm>
#include <string_view>

#include "jtag/scan_record.hpp"
#include "svf_player/scan_part_words.hpp"

namespace tapsmith::gui {

namespace {

constexpr std::uint32_t row_bits = 64;
constexpr std::uint32_t group_bits = 8;
constexpr std::size_t label_width = 10;

void add_label(std::string& text, std::string_view label) {
    text += label;
    text.append(label_width - std::min(label_width - 1, label.size()), ' ');
}

// A part whose first try came back otherwise than its last shows that try too.
bool shows_first_try(const jtag::MismatchPart& part) {
    return part.compared && part.first_differs && part.first_captured.size() >= jtag::bytes_for_bits(part.kept_bits);
}

// The column of bit `i` of a row: groups of 8 bits, a blank between groups.
std::size_t column_of(std::uint32_t i) { return i + i / group_bits; }

}  // namespace

std::string mismatch_rows_text(const jtag::ScanMismatch& mismatch) {
    std::string text = mismatch.location;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += mismatch.instruction ? ": instruction register scan" : ": data register scan";
    if (mismatch.tries > 1) text += ", " + std::to_string(mismatch.tries) + " tries";
    if (!mismatch.device.empty()) text += ", " + mismatch.device;
    text += '\n';
    for (const jtag::MismatchPart& part : mismatch.parts) {
        if (part.length == 0) continue;
        text += jtag::part_name(part.kind);
        text += " (";
        text += svf::part_statement(part.kind, mismatch.instruction);
        text += "): " + std::to_string(part.length) + (part.length == 1 ? " bit" : " bits");
        if (!part.compared) text += ", not compared";
        else if (part.failed()) text += ", " + jtag::describe_differences(part.differences);
        else text += ", " + std::to_string(part.differences.under_mask) + " under the mask, none differs";
        text += '\n';
        if (shows_first_try(part)) text += "  first try: " + jtag::describe_first_try(part) + '\n';
    }
    for (const jtag::MismatchPart& part : mismatch.parts) {
        if (!part.compared || part.length == 0) continue;
        text += '\n';
        text += jtag::part_name(part.kind);
        if (part.kept_bits < part.length)
            text += ": the first " + std::to_string(part.kept_bits) + " bits of " + std::to_string(part.length);
        text += '\n';
        for (std::uint32_t start = 0; start < part.kept_bits; start += row_bits) {
            const std::uint32_t count = std::min(row_bits, part.kept_bits - start);
            add_label(text, "bit");
            std::string ruler(column_of(count - 1) + 1, ' ');
            for (std::uint32_t g = 0; g < count; g += group_bits) {
                const std::string number = std::to_string(start + g);
                ruler.replace(column_of(g), std::min(number.size(), ruler.size() - column_of(g)), number);
            }
            while (ruler.back() == ' ') ruler.pop_back();
            text += ruler;
            text += '\n';
            const auto row = [&](std::string_view label, auto&& glyph) {
                add_label(text, label);
                for (std::uint32_t i = 0; i < count; ++i) {
                    if (i > 0 && i % group_bits == 0) text += ' ';
                    text += glyph(start + i);
                }
                while (!text.empty() && text.back() == ' ') text.pop_back();
                text += '\n';
            };
            const auto digit = [](bool on) { return on ? '1' : '0'; };
            row("expected", [&](std::uint32_t i) { return digit(part.bit(part.expected, i)); });
            row("mask", [&](std::uint32_t i) { return digit(part.bit(part.mask, i)); });
            row("captured", [&](std::uint32_t i) { return digit(part.bit(part.captured, i)); });
            const auto marks = [&](const std::vector<std::uint8_t>& back) {
                row("differ", [&](std::uint32_t i) {
                    const bool differs = part.bit(part.mask, i) && part.bit(part.expected, i) != part.bit(back, i);
                    return differs ? '^' : ' ';
                });
            };
            marks(part.captured);
            if (!shows_first_try(part)) continue;
            row("first try", [&](std::uint32_t i) { return digit(part.bit(part.first_captured, i)); });
            marks(part.first_captured);
        }
    }
    return text;
}

}  // namespace tapsmith::gui
