// A failed scan for the tests of its record and of its rows: a header that differs too,
// beside the data.
#pragma once

#include "jtag/scan_mismatch.hpp"

namespace tapsmith::testing {

// 8 header bits, 12 data bits, no trailer.
inline jtag::ScanMismatch mismatch_sample() {
    using namespace jtag;
    ScanMismatch m;
    m.location = "Line   7  SDR       ";
    m.tries = 3;
    m.report_lines = 5;
    MismatchPart& header = m.parts[0];
    header = {ScanPartKind::Header, 8, true, 8, {0x81}, {0xff}, {0x01}, {}, {}, {}, false};
    compare_bits(8, header.expected, header.mask, header.captured, header.differences);
    MismatchPart& data = m.parts[1];
    data = {ScanPartKind::Data, 12, true, 12, {0xa3, 0x01}, {0xff, 0x0f}, {0xa2, 0x01}, {}, {}, {}, false};
    compare_bits(12, data.expected, data.mask, data.captured, data.differences);
    m.parts[2].kind = ScanPartKind::Trailer;
    return m;
}

// The sample with its first try kept: the header came back as on the last try, the data's
// first try differed in bit 8 alone (1A3 read as 0A3), its last in bit 0.
inline jtag::ScanMismatch mismatch_sample_with_first_try() {
    using namespace jtag;
    ScanMismatch m = mismatch_sample();
    m.first_kept = true;
    MismatchPart& header = m.parts[0];
    header.first_captured = header.captured;
    header.first_differences = header.differences;
    MismatchPart& data = m.parts[1];
    data.first_captured = {0xa3, 0x00};
    compare_bits(12, data.expected, data.mask, data.first_captured, data.first_differences);
    data.first_differs = true;
    return m;
}

}  // namespace tapsmith::testing
