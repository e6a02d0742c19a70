// tapsmith-cli --detect: connect, read the chain, print the table or the fault.
#include "cli/detect_command.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/console_host.hpp"
#include "jtag/chain_detect.hpp"
#include "jtag/device_list.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/clock.hpp"
#include "platform/executable_path.hpp"

namespace tapsmith::cli {

namespace {
enum DetectStatus { detect_read = 0, detect_chain_fault = 1, detect_adapter = 3 };
}

int run_detect(const CliOptions& options) {
    std::vector<std::string> problems;
    const jtag::DeviceList devices = jtag::load_device_list(platform::executable_folder(), problems);
    for (const std::string& p : problems) std::fprintf(stderr, "tapsmith-cli: devices.conf: %s\n", p.c_str());

    ConsoleHost host(options.run, options.answer, options.quiet, options.verbose, nullptr);
    jtag_io::Adapter adapter(host, host);
    platform::SystemClock clock;
    jtag::ScanEngine engine(adapter, clock);
    adapter.set_dry_run(false);
    if (!adapter.adapter_ensure_connected()) return detect_adapter;

    const int tck = run::position_of(options.run.tck);
    const std::string tck_text = tck >= 0 && tck < static_cast<int>(tck_items.size()) ? tck_items[tck] : "this TCK";
    jtag::ChainDetector detector;
    const jtag::ChainReading reading = detector.read(engine, devices, tck_text);
    if (adapter.adapter_check_error() != 0) adapter.adapter_connection_lost();
    if (adapter.adapter_message_shown()) return detect_adapter;

    std::fputs(jtag::format_chain_table(reading).c_str(), stdout);
    if (reading.fault != jtag::ChainFault::none) {
        std::printf("Chain fault: %s\n", reading.fault_text.c_str());
        std::fflush(stdout);
        return detect_chain_fault;
    }
    std::fflush(stdout);
    return detect_read;
}

}  // namespace tapsmith::cli
