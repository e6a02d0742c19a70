// The corpus's JAM/STAPL files played by the player through EnginePort and the scan engine onto
// simulated chains that stand in for their devices: in process, and through the network driver
// to tapsmith-sim-server, whose recording of the bits shifted is compared with an SVF play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/driver_loader.hpp"
#include "sim_in_process.hpp"
#include "stapl/player.hpp"
#include "stapl/stapl_fakes.hpp"
#include "stapl/stapl_files.hpp"
#include "stapl_play/engine_port.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"
#include "support/sim_server_play.hpp"
#include "support/sim_server_process.hpp"

namespace tapsmith::testing {
namespace {

using Lines = std::vector<std::string>;
using stapl::testing::ending;

// What one play printed and exported, then how it ended.
struct Outcome {
    Lines out;
    std::string ending;
};

// The player over EnginePort, the scan engine and an adapter: the simulated adapter in process
// on the chain of `config`, or (with a target) the network driver library from the build's bin/.
class Rig {
public:
    explicit Rig(const std::string& config)
        : sim_(config), loader_(std::make_unique<jtag_io::FunctionTableLoader>(sim::in_process_loader())) {
        host_.opts.device = run::Device::Corvex;
    }
    Rig(const std::string& config, const std::string& target)
        : sim_(config), loader_(std::make_unique<jtag_io::FolderDriverLoader>(TAPSMITH_BIN_DIR)) {
        host_.opts.device = run::Device::Network;
        host_.opts.target = target;
    }

    // Plays the corpus file `name` (its `action` for a STAPL file). `budget`: the Abort polls
    // answered before Abort is pressed, -1 for none.
    Outcome play(const std::string& name, const std::string& action = "", long budget = -1,
                 const std::vector<std::string>& enable = {}) {
        stapl::Player player;
        stapl::Diagnostic error;
        if (!player.load(read_corpus_file("jam/" + name), error))
            return {{}, "load " + std::to_string(error.line) + ": " + error.text};
        stapl::RunOptions options;
        options.action = action;
        options.enable = enable;
        stapl::testing::RecordingHost out;
        out.abort_after = budget;
        const stapl::RunResult result = player.run(options, link_->port, out);
        polls_ = out.polls;
        return {out.out, ending(result)};
    }
    long polls() const { return polls_; }
    // Lets the adapter go, and the engine and port over it: the library says goodbye to a
    // remote server.
    void close() { link_.reset(); }

private:
    struct Link {
        Link(RecordingHost& host, jtag_io::DriverLoader& loader, FakeClock& clock)
            : adapter(host, host, loader), engine(adapter, clock), port(engine) {}
        jtag_io::Adapter adapter;
        jtag::ScanEngine engine;
        stapl_play::EnginePort port;
    };

    SimEnvironment sim_;
    std::unique_ptr<jtag_io::DriverLoader> loader_;
    RecordingHost host_;
    FakeClock clock_;
    std::unique_ptr<Link> link_ = std::make_unique<Link>(host_, *loader_, clock_);
    long polls_ = 0;
};

const char* const sof_jam = "softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam";
const char* const jic_jam = "softerhardware__Hermes-Lite2__hl2b5up_15cejic.jam";
const char* const sf2_stp = "CalPlug__Microsemi_SmartFusion2_TrainingProjects__SF2_MSS_sys.stp";
const char* const example1_jam = "NVIDIA__jam-player__example1.jam";
const char* const idcode_jam = "margro__jam-stapl__idcode.jam";

struct PlayCase {
    const char* name;
    const char* chain;
    const char* file;
    const char* action;
    Lines out;
    const char* ending;
    std::vector<std::string> enable;  // OPTIONAL procedures switched on
};

void expect_plays(const std::vector<PlayCase>& cases) {
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.chain);
        const Outcome o = rig.play(c.file, c.action, -1, c.enable);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.ending, c.ending);
    }
}

// The Quartus configuration reads the IDCODE under 0x006, shifts the design under 0x002, and
// finds CONF_DONE in bit 409 of the 1080-bit register under 0x004; each part missing ends it
// with the file's own message and code, unless an OPTIONAL procedure switches the check off.
TEST(CorpusPlay, the_configuration_ends_as_the_chain_lets_it) {
    const Lines unrecognized = {"Device #1 IDCODE is 020F20DF", "Unrecognized device"};
    expect_plays({
        {"the EP4CE15 it was made for",
         "device = ep4ce15\n",
         sof_jam,
         "CONFIGURE",
         {"Device #1 IDCODE is 020F20DD", "configuring SRAM device(s)...", "DONE"},
         "exit 0",
         {}},
        {"a wrong IDCODE", "device = ep4ce15 idcode=0x020F20DF\n", sof_jam, "CONFIGURE", unrecognized, "exit 6", {}},
        {"no IDCODE",
         "device = ep4ce15 idcode=none\n",
         sof_jam,
         "CONFIGURE",
         {"Device #1 unable to read IDCODE", "Unrecognized device"},
         "exit 6",
         {}},
        {"the IDCODE under another instruction",
         "device = ep4ce15 idcode_ir=0x059\n",
         sof_jam,
         "CONFIGURE",
         {"Device #1 unable to read IDCODE", "Unrecognized device"},
         "exit 6",
         {}},
        {"CONF_DONE never set",
         "device = plain ir=10 idcode=0x020F20DD idcode_ir=0x006 dr=0x004:1080\n",
         sof_jam,
         "CONFIGURE",
         {"Device #1 IDCODE is 020F20DD", "configuring SRAM device(s)...", "Device configuration failure"},
         "exit 10",
         {}},
        {"a wrong IDCODE with its errors switched off",
         "device = ep4ce15 idcode=0x020F20DF\n",
         sof_jam,
         "CONFIGURE",
         {"Device #1 IDCODE is 020F20DF", "IDCODE failures ignored", "configuring SRAM device(s)...",
          "IDCODE failures ignored", "DONE"},
         "exit 0",
         {"DO_IGNORE_IDCODE_ERRORS"}},
        {"the default chain",
         "",
         sof_jam,
         "CONFIGURE",
         {"Device #1 unable to read IDCODE", "Unrecognized device"},
         "exit 6",
         {}},
        {"the EP4CE22's file on its part",
         "device = ep4ce22\n",
         jic_jam,
         "CONFIGURE",
         {"Device #1 IDCODE is 020F30DD", "configuring SRAM device(s)...", "DONE"},
         "exit 0",
         {}},
        {"the EP4CE15's file on an EP4CE22",
         "device = ep4ce22\n",
         sof_jam,
         "CONFIGURE",
         {"Device #1 IDCODE is 020F30DD", "Unrecognized device"},
         "exit 6",
         {}},
    });
}

// The Jam 1.0 example prints the 32 bits its DRSCAN captured under 0x059, element 0 first.
TEST(CorpusPlay, the_jam_example_prints_the_idcode_bits) {
    for (const std::uint32_t idcode : {0x071280DDu, 0x9ABCDEF1u}) {
        SCOPED_TRACE(idcode);
        Lines expected = {"IDCODE:"};
        for (int k = 0; k < 32; ++k) expected.push_back((idcode >> k & 1) != 0 ? "1" : "0");
        Rig rig("device = epm7128s idcode=" + std::to_string(idcode) + "\n");
        const Outcome o = rig.play(example1_jam);
        EXPECT_EQ(o.out, expected);
        EXPECT_EQ(o.ending, "exit 0");
    }
}

// The SmartFusion2 file compares the IDCODE under 0x0F with 0F8031CF under the mask 0FFFFFFF.
TEST(CorpusPlay, the_smartfusion2_file_reads_and_exports_the_idcode_under_its_mask) {
    expect_plays({
        {"its part", "device = m2s010\n", sf2_stp, "READ_IDCODE", {"IDCODE = 0F8031CF"}, "exit 0", {}},
        {"another revision: the top four bits are masked",
         "device = m2s010 idcode=0x1F8031CF\n",
         sf2_stp,
         "READ_IDCODE",
         {"IDCODE = 1F8031CF"},
         "exit 0",
         {}},
        {"a wrong IDCODE: its own error code 32772 and exit code",
         "device = m2s010 idcode=0x0F8031CD\n",
         sf2_stp,
         "READ_IDCODE",
         {"ERROR_CODE = 8004", "Failed to verify IDCODE"},
         "exit 6",
         {}},
        {"the IDCODE under 0x01 only",
         "device = m2s010 idcode_ir=0x01\n",
         sf2_stp,
         "READ_IDCODE",
         {"ERROR_CODE = 8004", "Failed to verify IDCODE"},
         "exit 6",
         {}},
    });
}

// The chain as tapsmith-cli --detect gives it: the IDCODEs nearest TDO first ("none" for a
// device without one) and the instruction registers' total.
struct ChainShape {
    std::vector<std::string> idcodes;
    int ir_total = -1;
    bool operator==(const ChainShape&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ChainShape& s) {
    for (const std::string& id : s.idcodes) os << id << " ";
    return os << "IR " << s.ir_total;
}

ChainShape detected(const ScratchFolder& folder, const std::string& chain) {
    const std::string conf = folder.write("detect.conf", chain);
    const CommandResult r =
        run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", {"--settings", "/dev/null", "--detect"},
                    folder.path().string(), "", {"TAPSMITH_SIM=" + conf});
    EXPECT_EQ(r.status, 0) << r.err;
    ChainShape shape;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string dev;
        std::string idcode;
        words >> dev >> idcode;
        if (!dev.empty() && std::isdigit(static_cast<unsigned char>(dev[0])) != 0 && idcode.rfind("0x", 0) == 0)
            shape.idcodes.push_back(idcode.substr(2));
        else if (idcode == "none") shape.idcodes.emplace_back("none");
        const auto at = line.find("instruction registers ");
        if (at != std::string::npos) shape.ir_total = std::stoi(line.substr(at + 22));
    }
    return shape;
}

// The same from what the chain interrogation file printed: its device count, its IR length, and
// its reader's rows "Device #n  | 0000 0111 ... 110 1 |" (the IDCODE's bits from bit 31 down)
// or "Device #n  | .... .... ... 0 | No IDCODE support".
ChainShape interrogated(const Lines& out) {
    ChainShape shape;
    const std::string ir = "  Instruction Register Length is ";
    for (const std::string& line : out) {
        if (line.rfind(ir, 0) == 0) shape.ir_total = std::stoi(line.substr(ir.size()));
        if (line.rfind("  Device #", 0) != 0 || line.find("| ") == std::string::npos) continue;
        const std::string row = line.substr(line.find("| ") + 2);
        // the reader's rows give bits or dots; the identifier's after it name parts
        if (row.rfind(". ", 0) == 0 || row.rfind("..", 0) == 0) {
            shape.idcodes.emplace_back("none");
            continue;
        }
        if (row.empty() || (row[0] != '0' && row[0] != '1')) continue;
        std::uint32_t id = 0;
        int bits = 0;
        for (char c : row.substr(0, row.find(" |"))) {
            if (c != '0' && c != '1') continue;
            id = id << 1 | static_cast<std::uint32_t>(c - '0');
            ++bits;
        }
        EXPECT_EQ(bits, 32) << line;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", id);
        shape.idcodes.emplace_back(hex);
    }
    return shape;
}

TEST(CorpusPlay, the_chain_interrogation_finds_the_devices_detect_finds) {
    const ScratchFolder folder;
    const char* const chains[] = {
        "device = epm7128s\n",
        "device = ep4ce15\ndevice = m2s010\n",
        "device = epm7128s\ndevice = plain ir=5 idcode=none\ndevice = m2s010\n",
        "device = plain ir=3 idcode=0x0BADCAF1\ndevice = ep4ce22\ndevice = memory\n",
    };
    for (const char* chain : chains) {
        SCOPED_TRACE(chain);
        Rig rig(chain);
        const Outcome o = rig.play(idcode_jam, "READ_IDCODE");
        EXPECT_EQ(o.ending, "exit 0");
        const ChainShape expected = detected(folder, chain);
        ASSERT_FALSE(expected.idcodes.empty());
        EXPECT_EQ(interrogated(o.out), expected);
        const std::string count = "  Number of Devices is " + std::to_string(expected.idcodes.size());
        EXPECT_NE(std::find(o.out.begin(), o.out.end(), count), o.out.end());
    }
}

// Every action of every file runs to an end, on the default chain and on the file's own part.
// Ended by the budget: two SmartFusion2 actions on their part poll a status bit that the
// simulated part never clears (the bit comes from BYPASS, that is, from the ones the file
// shifts in), in loops bounded at 510,001 and 1,000,001 rounds of a scan, an instruction and a
// wait; played out they end by themselves (exit -32 after about 2.0 million polls, exit -19
// after about 4.0 million), which is too long for a test. A budget of polls stands in for the
// operator's Abort: the run must end by it in the middle of the loop, and ending there counts as
// ending.
TEST(CorpusPlay, every_action_of_every_file_runs_to_an_end) {
    struct ActionCase {
        const char* file;
        const char* chain;                                         // "" the default chain
        std::vector<std::pair<std::string, std::string>> endings;  // action, ending
    };
    const std::vector<std::pair<std::string, std::string>> sf2_default = {{"ERASE", "exit 6"},
                                                                          {"PROGRAM", "exit 6"},
                                                                          {"VERIFY", "exit 6"},
                                                                          {"VERIFY_DIGEST", "exit 6"},
                                                                          {"ENC_DATA_AUTHENTICATION", "exit 6"},
                                                                          {"READ_IDCODE", "exit 6"},
                                                                          {"DEVICE_INFO", "exit 6"}};
    const std::vector<std::pair<std::string, std::string>> quartus_default = {
        {"PROGRAM", "exit 6"}, {"BLANKCHECK", "exit 6"},    {"VERIFY", "exit 6"},      {"CONFIGURE", "exit 6"},
        {"ERASE", "exit 6"},   {"READ_USERCODE", "exit 0"}, {"CHECK_IDCODE", "exit 6"}};
    const std::vector<ActionCase> cases = {
        {sf2_stp, "", sf2_default},
        {sf2_stp,
         "device = m2s010\n",
         {{"ERASE", "exit 5"},
          {"PROGRAM", "exit 5"},
          {"VERIFY", "exit 5"},
          {"VERIFY_DIGEST", "exit 5"},
          {"ENC_DATA_AUTHENTICATION", "aborted"},
          {"READ_IDCODE", "exit 0"},
          {"DEVICE_INFO", "aborted"}}},
        {"NVIDIA__jam-player__3256a.jam", "", {{"", "exit 0"}}},
        {"NVIDIA__jam-player__7128s.jam", "", {{"", "exit 2"}}},
        {"NVIDIA__jam-player__7128s.jam", "device = epm7128s\n", {{"", "exit 2"}}},
        {example1_jam, "", {{"", "exit 0"}}},
        {idcode_jam, "", {{"READ_IDCODE", "exit 0"}}},
        {jic_jam,
         "",
         {{"PROGRAM", "exit 6"},
          {"BLANKCHECK", "exit 6"},
          {"VERIFY", "exit 6"},
          {"CONFIGURE", "exit 6"},
          {"ERASE", "exit 6"},
          {"READ_USERCODE", "exit 0"},
          {"CHECK_IDCODE", "exit 6"}}},
        {jic_jam,
         "device = ep4ce22\n",
         {{"PROGRAM", "exit 6"},
          {"BLANKCHECK", "exit 6"},
          {"VERIFY", "exit 6"},
          {"CONFIGURE", "exit 0"},
          {"ERASE", "exit 6"},
          {"READ_USERCODE", "exit 0"},
          {"CHECK_IDCODE", "exit 0"}}},
        {sof_jam, "", {{"CONFIGURE", "exit 6"}, {"READ_USERCODE", "exit 0"}, {"CHECK_IDCODE", "exit 6"}}},
        {sof_jam,
         "device = ep4ce15\n",
         {{"CONFIGURE", "exit 0"}, {"READ_USERCODE", "exit 0"}, {"CHECK_IDCODE", "exit 0"}}},
    };
    constexpr long budget = 300000;
    for (const ActionCase& c : cases) {
        // the table names every action of the file, in its order
        stapl::Player player;
        stapl::Diagnostic error;
        ASSERT_TRUE(player.load(read_corpus_file(std::string("jam/") + c.file), error)) << c.file;
        std::vector<std::string> actions;
        for (const stapl::ActionInfo& a : player.actions()) actions.push_back(a.name);
        if (actions.empty()) actions.emplace_back("");
        std::vector<std::string> listed;
        for (const auto& [action, ending] : c.endings) listed.push_back(action);
        EXPECT_EQ(listed, actions) << c.file;
        for (const auto& [action, ending] : c.endings) {
            SCOPED_TRACE(std::string(c.file) + " " + action + " on " + (*c.chain != 0 ? c.chain : "the default chain"));
            Rig rig(c.chain);
            const Outcome o = rig.play(c.file, action, budget);
            EXPECT_EQ(o.ending, ending);
            // only an Abort may use the budget up
            if (ending == "aborted") EXPECT_EQ(rig.polls(), budget + 1);
            else EXPECT_LE(rig.polls(), budget);
        }
    }
}

// A folder beside the tests' scratch folders, named by `tag`, removed afterwards.
class SideFolder {
public:
    explicit SideFolder(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() / ("tapsmith_" + std::to_string(::getpid()) + "_" + tag)) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~SideFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SideFolder(const SideFolder&) = delete;
    SideFolder& operator=(const SideFolder&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

// The scans of a recording (its IR and DR lines), without the stays in Run-Test/Idle.
Lines scans_of(const Lines& recording) {
    Lines scans;
    for (const std::string& line : recording)
        if (line.rfind("IR ", 0) == 0 || line.rfind("DR ", 0) == 0) scans.push_back(line);
    return scans;
}

// The scans of a play of the design with the JAM file's IDCODE reads (before the design and
// again before BYPASS) taken out, and the last 32 of the 4,087,056 design bits hidden: they are
// ones in the JAM file's array and zeros in the SVF file (past the end of the design's data),
// which `last_bits` checks.
Lines design_scans(const Lines& scans, const std::string& last_bits) {
    const std::string idcode_ir = "IR 10 006";
    const std::string idcode_dr = "DR 32 00000000";
    const std::string design = "DR 4087056 ";
    Lines kept;
    std::size_t designs = 0;
    for (std::size_t n = 0; n < scans.size(); ++n) {
        if (scans[n] == idcode_ir && n + 1 < scans.size() && scans[n + 1] == idcode_dr) {
            ++n;
            continue;
        }
        std::string line = scans[n];
        if (line.rfind(design, 0) == 0) {
            // "DR 4087056 HEX": the first eight digits are the last 32 bits shifted
            EXPECT_EQ(line.size(), design.size() + 4087056 / 4);
            EXPECT_EQ(line.substr(design.size(), 8), last_bits);
            line.replace(design.size(), 8, "........");
            ++designs;
        }
        kept.push_back(std::move(line));
    }
    EXPECT_EQ(designs, 1u);
    return kept;
}

// The design's bits reach the part through the network driver and tapsmith-sim-server as they do
// from the SVF file of the same design played by tapsmith-cli: the same instructions with the
// same data, besides the IDCODE reads the JAM file makes. Played by the player in process, and by
// tapsmith-cli through JAMPlayer.so over each protocol of the server.
TEST(CorpusPlay, the_configuration_through_the_network_shifts_what_the_svf_file_shifts) {
    // Every scratch folder of a test (the SVF play's, the rig's) is the same folder, made afresh
    // by each: the chain and the JAM play's recording live in a folder of their own.
    const SideFolder side("ep4ce15");
    // The server answers a read once it has played all that came before it, here four million
    // cycles: on a busy machine the network driver waits longer for that than by default.
    const ScopedEnv patient("TAPSMITH_NETWORK_TIMEOUT_MS", "120000");
    const std::string chain = side.write("chain.conf", "device = ep4ce15\n");
    const Played svf = play("rbb", Via::NetworkDriver,
                            std::string(TAPSMITH_CORPUS_DIR) + "/svf/softerhardware__Hermes-Lite2__hl2b5up_15cesof.svf",
                            {"--full-svf"}, chain);
    EXPECT_EQ(svf.client.status, 0) << svf.client.out << svf.client.err;
    EXPECT_EQ(svf.server_status, 0);
    const Lines svf_design = design_scans(scans_of(svf.recording), "00000000");
    EXPECT_EQ(svf_design.size(), 6u);  // IR 002, the design, IR 004, CONF_DONE's register, IR 003, IR 3FF

    Lines jam;
    {
        SimServerProcess server("rbb", side.file("jam.rec"), {"--clients", "1", "--chain", chain});
        ASSERT_FALSE(server.target().empty());
        Rig rig("", server.target());
        const Outcome o = rig.play(sof_jam, "CONFIGURE");
        EXPECT_EQ(o.out, (Lines{"Device #1 IDCODE is 020F20DD", "configuring SRAM device(s)...", "DONE"}));
        EXPECT_EQ(o.ending, "exit 0");
        rig.close();
        EXPECT_EQ(server.wait(), 0);
        jam = scans_of(read_lines(side.file("jam.rec")));
    }
    // the JAM file reads the IDCODE first
    ASSERT_GE(jam.size(), 2u);
    EXPECT_EQ(Lines(jam.begin(), jam.begin() + 2), (Lines{"IR 10 006", "DR 32 00000000"}));
    EXPECT_EQ(design_scans(jam, "FFFFFFFF"), svf_design);

    // The player writes its .out and .err beside the file: a copy of it in the side folder.
    const std::string jam_file = side.file("design.jam");
    std::filesystem::copy_file(std::string(TAPSMITH_CORPUS_DIR) + "/jam/" + sof_jam, jam_file);
    std::vector<std::string> protocols = {"rbb", "xvc"};
    if (TAPSMITH_WITH_CMSIS_DAP_DRIVER != 0) protocols.emplace_back("dap");
    for (const std::string& protocol : protocols) {
        SCOPED_TRACE(protocol);
        const Played cli =
            play(protocol, Via::NetworkDriver, jam_file, {"--type", "jam", "--action", "CONFIGURE"}, chain);
        EXPECT_EQ(cli.client.status, 0) << cli.client.out << cli.client.err;
        EXPECT_NE(cli.client.out.find("DONE\nExit code 0: Success\n"), std::string::npos) << cli.client.out;
        EXPECT_EQ(cli.server_status, 0);
        EXPECT_EQ(scans_of(cli.recording), jam);
    }
}

}  // namespace
}  // namespace tapsmith::testing
