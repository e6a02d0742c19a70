// The files of the JAM/STAPL corpus: every one reads without an error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "stapl_fakes.hpp"
#include "stapl_files.hpp"

namespace tapsmith::stapl {
namespace {

std::string read_file(const std::filesystem::path& path) {
    return tapsmith::testing::read_corpus_file("jam/" + path.filename().string());
}

TEST(StaplCorpus, every_file_reads_without_an_error) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TAPSMITH_CORPUS_DIR) + "/jam")) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        Player player;
        Diagnostic error;
        const bool loaded = player.load(read_file(entry.path()), error);
        EXPECT_TRUE(loaded) << error.line << ": " << error.text;
    }
    EXPECT_EQ(files, 7);
}

struct CorpusDialect {
    const char* file;
    Dialect dialect;
    std::size_t actions;
};

TEST(StaplCorpus, files_are_of_their_dialect) {
    const CorpusDialect table[] = {
        {"NVIDIA__jam-player__example1.jam", Dialect::Jam1, 0},
        {"NVIDIA__jam-player__7128s.jam", Dialect::Jam1, 0},
        {"NVIDIA__jam-player__3256a.jam", Dialect::Jam1, 0},
        {"margro__jam-stapl__idcode.jam", Dialect::Stapl, 1},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", Dialect::Stapl, 0},
        {"CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp", Dialect::Stapl, 0},
    };
    for (const CorpusDialect& c : table) {
        SCOPED_TRACE(c.file);
        Player player;
        Diagnostic error;
        if (!player.load(read_file(std::string(TAPSMITH_CORPUS_DIR) + "/jam/" + c.file), error)) {
            ADD_FAILURE() << error.line << ": " << error.text;
            continue;
        }
        EXPECT_EQ(player.dialect(), c.dialect);
        if (c.actions > 0) {
            EXPECT_EQ(player.actions().size(), c.actions);
        }
    }
}

// example1.jam prints the 32 bits of the IDCODE it reads, element 0 first.
TEST(StaplCorpus, example1_prints_its_idcode_bits) {
    Player player;
    Diagnostic error;
    ASSERT_TRUE(
        player.load(read_file(std::string(TAPSMITH_CORPUS_DIR) + "/jam/NVIDIA__jam-player__example1.jam"), error))
        << error.text;
    testing::RecordingPort port;
    port.replies.push_back("020F20DD");
    testing::RecordingHost host;
    const RunResult r = player.run({}, port, host);
    EXPECT_EQ(testing::ending(r), "exit 0");
    std::string bits;
    for (std::size_t i = 1; i < host.out.size(); ++i) bits += host.out[i];
    ASSERT_EQ(host.out.size(), 33u);
    EXPECT_EQ(host.out[0], "IDCODE:");
    EXPECT_EQ(bits, "10111011000001001111000001000000");
    EXPECT_EQ(port.log, (std::vector<std::string>{"STATE RESET", "IR 10 059 -> IRPAUSE", "STATE IDLE",
                                                  "WAIT IDLE 0 cycles 5 us -> IDLE", "WAIT IDLE 3 cycles 0 us -> IDLE",
                                                  "DR 32 FFFFFFFF -> IDLE capture"}));
}

}  // namespace
}  // namespace tapsmith::stapl

namespace tapsmith::stapl {
namespace {

// Every action of every file (a Jam 1.x file once, from its top) ends in an exit code or an
// error of its own, with the port giving back what it shifts in; never by the safety Abort.
TEST(StaplCorpus, every_action_runs_to_an_end) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TAPSMITH_CORPUS_DIR) + "/jam")) {
        Player player;
        Diagnostic error;
        const std::string name = entry.path().filename().string();
        if (!player.load(read_file(entry.path()), error)) continue;  // the reading test reports it
        std::vector<std::string> actions;
        for (const ActionInfo& a : player.actions()) actions.push_back(a.name);
        if (actions.empty()) actions.emplace_back();
        for (const std::string& action : actions) {
            SCOPED_TRACE(name + " " + action);
            testing::RecordingPort port;
            testing::RecordingHost host;
            host.abort_after = 4'000'000;
            RunOptions options;
            options.action = action;
            const RunResult r = player.run(options, port, host);
            EXPECT_NE(r.outcome, RunResult::Outcome::Aborted);
        }
    }
}

}  // namespace
}  // namespace tapsmith::stapl

namespace tapsmith::stapl {
namespace {

// A chain of one device: every 32-bit data capture reads `idcode`, every other capture ones (the
// CONF_DONE bit of the Cyclone IV files among them).
class OneDevicePort : public testing::RecordingPort {
public:
    explicit OneDevicePort(std::string idcode) : idcode_(std::move(idcode)) {}

    bool scan(ScanRegister which, ScanBits, ScanBits data, ScanBits, std::uint8_t* capture, TapState) override {
        if (which == ScanRegister::Data) {
            data_bits += data.count;
            longest_dr = std::max(longest_dr, data.count);
        }
        if (capture != nullptr) {
            std::memset(capture, 0xFF, (data.count + 7) / 8);
            if (which == ScanRegister::Data && data.count == 32)
                std::memcpy(capture, testing::bits_of_hex(idcode_, 32).data(), 4);
        }
        return true;
    }

    std::uint32_t longest_dr = 0;

private:
    std::string idcode_;
};

struct DeviceRun {
    const char* file;
    const char* action;
    const char* idcode;
    std::string ending;
    std::vector<std::string> first_lines;  // the host's first lines
    std::uint32_t longest_dr;
};

TEST(StaplCorpus, actions_end_as_the_device_answers) {
    const DeviceRun table[] = {
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam",
         "CONFIGURE",
         "020F20DD",
         "exit 0",
         {"Device #1 IDCODE is 020F20DD", "configuring SRAM device(s)...", "DONE"},
         4087056},
        {"softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam",
         "CONFIGURE",
         "020F30DD",
         "exit 0",
         {"Device #1 IDCODE is 020F30DD", "configuring SRAM device(s)...", "DONE"},
         0},
        // Another device: the file's own failure, unrecognized device ID.
        {"softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam", "CONFIGURE", "020F30DD", "exit 6", {}, 32},
        {"CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp",
         "READ_IDCODE",
         "0F8031CF",
         "exit 0",
         {"IDCODE = 0F8031CF"},
         32},
        {"NVIDIA__jam-player__3256a.jam", "", "00000000", "exit 0", {}, 0},
    };
    for (const DeviceRun& c : table) {
        SCOPED_TRACE(std::string(c.file) + " " + c.action + " " + c.idcode);
        Player player;
        Diagnostic error;
        ASSERT_TRUE(player.load(tapsmith::testing::read_corpus_file(std::string("jam/") + c.file), error))
            << error.text;
        OneDevicePort port(c.idcode);
        testing::RecordingHost host;
        host.abort_after = 4'000'000;
        RunOptions options;
        options.action = c.action;
        const RunResult r = player.run(options, port, host);
        EXPECT_EQ(testing::ending(r), c.ending);
        ASSERT_GE(host.out.size(), c.first_lines.size());
        EXPECT_EQ(
            std::vector<std::string>(host.out.begin(), host.out.begin() + static_cast<long>(c.first_lines.size())),
            c.first_lines);
        if (c.longest_dr != 0) {
            EXPECT_EQ(port.longest_dr, c.longest_dr);
        }
    }
}

}  // namespace
}  // namespace tapsmith::stapl
