// The rows of the mismatch view: a failed scan's parts and bits laid out as text, for the view
// and its copy.
#pragma once

#include <string>

#include "jtag/scan_mismatch.hpp"

namespace tapsmith::gui {

// The record as rows of bits for the mismatch view and its copy: a line for each part, then
// for each compared part rows of 64 bits in groups of 8, bit 0 on the left, under a ruler:
// "expected", "mask", "captured" and "differ" with ^ under each bit that differs under the mask.
// A part whose first try came back otherwise than its last (under the mask) has that try's line
// below its own, and "first try" and its "differ" row below the captured bits.
std::string mismatch_rows_text(const jtag::ScanMismatch& mismatch);

}  // namespace tapsmith::gui
