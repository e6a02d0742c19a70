// Fuzz target: the command line of tapsmith-cli, every flag of its table. The input is the
// arguments separated by NUL bytes; an argument of one byte from 0x80 up stands for a flag of
// the table (its long name, or its short one for an odd byte), so that every flag, also one
// added later, is reached at once. A refusal is one line without control bytes (it quotes the
// arguments, and is shown on a terminal); what is taken names the settings
// file that find_settings_flag found before the rest was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line/cli_options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::cli;
    const std::vector<CliFlag>& flags = cli_flags();
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) continue;
        std::string arg(reinterpret_cast<const char*>(data) + start, i - start);
        if (arg.size() == 1 && static_cast<unsigned char>(arg[0]) >= 0x80) {
            const unsigned pick = static_cast<unsigned char>(arg[0]) - 0x80u;
            const CliFlag& flag = flags[pick / 2 % flags.size()];
            arg = pick % 2 == 1 && !flag.alias.empty() ? flag.alias : flag.name;
        }
        args.push_back(std::move(arg));
        start = i + 1;
    }
    std::string error;
    const auto options = parse_command_line(args, tapsmith::run::RunOptions{}, error);
    if (!options) {
        if (error.empty()) std::abort();
        for (const char c : error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        return 0;
    }
    if (options->given != args || options->settings_file != find_settings_flag(args)) std::abort();
    return 0;
}
