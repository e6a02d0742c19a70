// The report of a data scan that still differs after its last try: the same lines for every
// player, each written through the player's own error report (which adds its location).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jtag/scan_engine.hpp"
#include "jtag/scan_mismatch.hpp"
#include "jtag/scan_record.hpp"

namespace tapsmith::jtag {

// The data part's first capture when `first_try` holds one whose bits under the mask differ
// from the last try's; null otherwise.
const std::vector<std::uint8_t>* first_data_capture(const ScanRecord& data, const FirstTry* first_try);

// The lines report_scan_mismatch writes, the first try's line aside.
inline constexpr std::uint32_t scan_mismatch_lines = 5;

// "Mismatch on expected SCAN value", then the expected value (" sent: "), the mask and the
// captured value (" back: ") of the data part in hex, then " FAILED AFTER 1 TRY" or
// " FAILED AFTER n TRIES". `report_error(text)` is called once per line. When `first_try` holds
// the first of several tries and the data part's bits under the mask came back otherwise then,
// " first try: " and what it captured in hex follow the back line, through `report_note(text)`:
// the player words it at its location as an error line, but it counts as no error. Returns the
// number of lines written.
template <typename ReportError, typename ReportNote>
std::uint32_t report_scan_mismatch(const ScanRecord& data, std::uint32_t tries, const FirstTry* first_try,
                                   ReportError&& report_error, ReportNote&& report_note) {
    report_error(std::string("Mismatch on expected SCAN value"));
    report_error(" sent: " + vector_to_hex(data.length, data.tdo));
    report_error(" mask: " + vector_to_hex(data.length, data.mask));
    report_error(" back: " + vector_to_hex(data.length, data.captured));
    std::uint32_t lines = scan_mismatch_lines;
    if (const std::vector<std::uint8_t>* first = first_data_capture(data, first_try)) {
        report_note(" first try: " + vector_to_hex(data.length, *first));
        ++lines;
    }
    report_error(tries == 1 ? std::string(" FAILED AFTER 1 TRY") : " FAILED AFTER " + std::to_string(tries) + " TRIES");
    return lines;
}

class BitOwners;

// After the report lines of a scan that failed for good (`report_lines` of them, `location` their
// prefix): keeps its record in `log`, the parts' expected, mask and captured bits copied as they
// stand (and, with `first_try`, what the first try captured), and hands the record to `sink`.
// With a known `chain` and no device named by the log, the record names the devices whose bits
// differ. The record is returned.
const ScanMismatch& keep_scan_mismatch(MismatchLog& log, MismatchSink& sink, ScanRegister which, const ScanParts& parts,
                                       std::string location, std::uint32_t tries, const FirstTry* first_try,
                                       std::uint32_t report_lines, const BitOwners* chain = nullptr);

// The report's note after a failed scan whose bits a chain device holds; empty when none is named.
std::string chain_device_note(const ScanMismatch& mismatch);

}  // namespace tapsmith::jtag
