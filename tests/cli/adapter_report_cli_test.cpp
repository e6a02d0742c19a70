// tapsmith-cli with an adapter that cannot be used or is lost: standard output and the --report
// text file end with the adapter's messages after the statistics, standard error still shows
// them, and the exit status stays 3; a good run's report has no such line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::cli {
namespace {

using Lines = std::vector<std::string>;

Lines split(const std::string& text, const std::string& end_of_line) {
    Lines lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find(end_of_line, at)) != std::string::npos; at = end + end_of_line.size())
        lines.push_back(text.substr(at, end - at));
    if (at < text.size()) lines.push_back(text.substr(at) + " (no end of line)");
    return lines;
}

// The lines after the last "Errors:   " line.
Lines after_statistics(const Lines& report) {
    for (std::size_t i = report.size(); i-- > 0;)
        if (report[i].rfind("Errors:   ", 0) == 0)
            return Lines(report.begin() + static_cast<std::ptrdiff_t>(i) + 1, report.end());
    return {"(no statistics)"};
}

TEST(CliAdapterReport, stdout_and_the_text_report_end_with_the_adapters_messages) {
    const std::string gone = "Connection to TARGET has been lost";
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        std::string sim_config;
        bool without_drivers;  // a copy of tapsmith-cli in a folder of its own
        int status;
        Lines adapter_lines;
    };
    const Case cases[] = {
        {"good", {}, "", false, 0, {}},
        {"dead network target",
         {"--device", "network", "--target", "rbb:127.0.0.1:1"},
         "",
         false,
         3,
         {"Adapter: network: rbb:127.0.0.1:1: cannot connect: Connection refused", "Adapter: " + gone}},
        {"link lost",
         {},
         "fail_link_after = 6\n",
         false,
         3,
         {"Adapter: sim-adapter: the link was dropped after 6 calls (fail_link_after = 6)", "Adapter: " + gone}},
        {"driver not found", {}, "", true, 3, {"Adapter: Appropriate driver NOT FOUND"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ScratchFolder folder;
        const std::string board =
            folder.write("board.svf", "SIR 8 TDI(FF);\nSIR 8 TDI(FF);\nSIR 8 TDI(FF);\nSIR 8 TDI(FF);\n");
        const std::string sim_config = folder.write("sim.conf", c.sim_config);
        std::string cli = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";
        if (c.without_drivers) {
            std::filesystem::create_directories(folder.file("alone"));
            std::filesystem::copy_file(cli, folder.file("alone/tapsmith-cli"));
            cli = folder.file("alone/tapsmith-cli");
        }
        std::vector<std::string> args{"--settings", "/dev/null"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.insert(args.end(), {"--report", board});
        const testing::CommandResult r =
            testing::run_command(cli, args, folder.path().string(), "", {"TAPSMITH_SIM=" + sim_config});
        EXPECT_EQ(r.status, c.status) << r.err;

        const Lines out = split(r.out, "\n");
        EXPECT_EQ(after_statistics(out), c.adapter_lines) << r.out;
        EXPECT_EQ(out.size() >= 1 + c.adapter_lines.size() ? out[out.size() - 1 - c.adapter_lines.size()] : "",
                  "Errors:   0");
        std::ifstream in(folder.file("board.txt"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(split(text.str(), "\r\n"), out);
        // the message boxes on standard error are as they were
        for (const std::string& line : c.adapter_lines)
            EXPECT_NE(r.err.find(line.substr(std::string_view("Adapter: ").size()) + "\n"), std::string::npos) << r.err;
        if (c.adapter_lines.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
}  // namespace tapsmith::cli
