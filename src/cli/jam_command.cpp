// The JAM/STAPL side of tapsmith-cli.
#include "cli/jam_command.hpp"

#include <cstdio>

#include "jam/jam_judgement.hpp"
#include "platform/text_words.hpp"
#include "run/exit_status.hpp"

namespace tapsmith::cli {

using enum run::ExitStatus;

std::string outline_text(const std::string& file, const jam::ProgramOutline& outline) {
    std::string text = platform::escape_controls(file) + ": ";
    if (outline.dialect == stapl::Dialect::Jam1) {
        text += "Jam 1.x, no actions: it runs from its top, steered by its variables (--define)\n";
    } else {
        const std::size_t n = outline.actions.size();
        text += "STAPL, " + std::to_string(n) + (n == 1 ? " action\n" : " actions\n");
    }
    for (const stapl::ActionInfo& action : outline.actions) {
        text += "ACTION " + platform::escape_controls(action.name);
        if (!action.description.empty()) text += "  \"" + platform::escape_controls(action.description) + "\"";
        text += "\n";
        for (const stapl::ActionProcedure& procedure : action.procedures) {
            text += "  " + platform::escape_controls(procedure.name);
            if (procedure.kind != stapl::ActionProcedure::Kind::Plain)
                text += "  " + std::string(jam::kind_word(procedure.kind));
            text += "\n";
        }
    }
    for (const stapl::Note& note : outline.notes)
        text += "NOTE " + platform::escape_controls(note.key) + "  \"" + platform::escape_controls(note.text) + "\"\n";
    return text;
}

int list_actions(const CliOptions& options) {
    std::string problem;
    const auto outline = jam::read_program_outline(options.run.file_name, problem);
    if (!outline) {
        std::fprintf(stderr, "tapsmith-cli: %s\n", platform::escape_controls(problem).c_str());
        return exit_usage;
    }
    const std::string text = outline_text(options.run.file_name, *outline);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tapsmith-cli: cannot write to standard output\n");
        return exit_usage;
    }
    return exit_clean;
}

std::optional<std::string> given_action(const CliOptions& options, std::string& refusal) {
    std::string ignored;  // a file that cannot be read is the runner's to report
    const auto dialect = jam::read_dialect(options.run.file_name, ignored);
    if (!dialect || *dialect != stapl::Dialect::Jam1) return options.action;
    if (options.action && !options.action->empty()) {
        refusal = options.run.file_name +
                  " is a Jam 1.x file, which has no actions: it runs from its top, steered by its "
                  "variables (--define DO_PROGRAM=1, say); leave out --action " +
                  *options.action;
        return std::nullopt;
    }
    return std::string();
}

int jam_exit_status(const jam::JamRunResult& result) {
    // output files that cannot be read are a file error, as a missing program file is
    if (result.outcome == jam::JamOutcome::OutputUnreadable) return exit_usage;
    switch (jam::judge(result).ending) {
    case jam::JamEnding::Passed: return exit_clean;
    case jam::JamEnding::Failed:
    case jam::JamEnding::Aborted: return exit_errors;
    case jam::JamEnding::NotPlayed: return exit_usage;
    case jam::JamEnding::AdapterFailed: return exit_adapter;
    }
    return exit_errors;
}

JamFacts jam_facts(const CliOptions& options, const jam::JamRunResult& result) {
    JamFacts facts;
    const bool chosen = result.outcome != jam::JamOutcome::FileMissing && result.outcome != jam::JamOutcome::Aborted &&
                        !(result.outcome == jam::JamOutcome::Refused && result.action.empty());
    if (chosen) facts.action = result.action;
    facts.enable = result.enable;
    facts.disable = result.disable;
    facts.defines = options.defines;
    const bool called = result.outcome == jam::JamOutcome::Ran || result.outcome == jam::JamOutcome::OutputUnreadable;
    if (called) facts.entry = result.request_entry ? "request" : "first";
    if (result.request_entry) {
        facts.exit_code = result.exit_code;
        facts.exit_label = result.exit_label;
        facts.crc = result.crc == TAPSMITH_JAM_CRC_MATCHED      ? "matched"
                    : result.crc == TAPSMITH_JAM_CRC_MISMATCHED ? "mismatched"
                                                                : "none";
        if (result.error_line != 0) facts.error_line = result.error_line;
        if (!result.error_message.empty()) facts.error = result.error_message;
    }
    for (const jam::JamExport& e : result.exports) facts.exports.emplace_back(e.key, e.value);
    facts.exports_dropped = result.exports_dropped;
    return facts;
}

jam::JamRequestOptions jam_request(const CliOptions& options, const bool* abort_requested) {
    jam::JamRequestOptions request;
    request.defines = options.defines;
    request.enable = options.enable;
    request.disable = options.disable;
    request.chain = options.chain;
    request.tap = options.tap;
    request.preflight = options.preflight_on();
    request.abort_requested = abort_requested;
    request.output_stem = options.player_output;
    return request;
}

}  // namespace tapsmith::cli
