// Player: a JAM/STAPL program read into statements once, then run (an action of a STAPL file,
// a Jam 1.x file from its top) against a JtagPort, with its output going to a PlayerHost.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stapl/file_crc.hpp"
#include "stapl/jtag_port.hpp"

namespace tapsmith::stapl {

// What the program's PRINT, EXPORT and the Abort poll reach. Called from the player's thread.
class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // One PRINT statement's line, its items joined with nothing between them.
    virtual void print_line(std::string_view line) = 0;
    // EXPORT of an integer expression.
    virtual void export_integer(std::string_view key, std::int32_t value) = 0;
    // EXPORT of a Boolean array or slice: `count` bits, packed, element 0 in bit 0 of byte 0.
    virtual void export_bits(std::string_view key, const std::uint8_t* bits, std::uint32_t count) = 0;
    // Polled between statements (every abort_poll_interval of them, and before every scan,
    // STATE and WAIT): true ends the run as aborted, before the next statement.
    virtual bool abort_requested() = 0;
    // Told at each of those polls, before the question: the line of the statement the run has
    // reached, for a progress figure of a file that exports none. Optional.
    virtual void reached_line(std::uint32_t line) { static_cast<void>(line); }
};

inline constexpr std::uint32_t abort_poll_interval = 256;

// The bounds a program is held to; every one is checked, and going past one ends the run with
// an error on the statement's line.
struct Limits {
    std::uint64_t max_statement_bytes = 16u << 20;
    // Elements of one array.
    std::uint32_t max_array_elements = 64u << 20;
    // Bytes of all arrays declared at once (Boolean arrays packed, integers four bytes).
    std::uint64_t max_array_bytes = 256u << 20;
    std::uint32_t max_stack_depth = 4096;      // PUSH
    std::uint32_t max_call_depth = 256;        // CALL
    std::uint32_t max_loop_depth = 256;        // open FOR loops
    std::uint32_t max_expression_depth = 200;  // parentheses, operators, IF inside IF
};

struct Diagnostic {
    std::uint32_t line = 0;
    std::string text;
};

// NAME=VALUE of the initialisation list: the value replaces the declared one.
struct Define {
    std::string name;
    std::int32_t value = 0;
};
// "NAME=VALUE" with a decimal (or $hex) value; nothing for any other text.
std::optional<Define> parse_define(std::string_view text);

struct RunOptions {
    std::string action;                // STAPL: the action to run; ignored for Jam 1.x
    std::vector<std::string> enable;   // OPTIONAL procedures switched on
    std::vector<std::string> disable;  // RECOMMENDED procedures switched off
    std::vector<Define> defines;
};

struct RunResult {
    enum class Outcome : std::uint8_t {
        Exited,   // EXIT, or the end of the action or file (code 0)
        Aborted,  // the host asked to stop
        Failed,   // an error in the program or from the port: `error` says which
    };
    Outcome outcome = Outcome::Failed;
    std::int32_t exit_code = 0;
    std::optional<Diagnostic> error;
};

struct ActionProcedure {
    std::string name;
    enum class Kind : std::uint8_t { Plain, Recommended, Optional } kind = Kind::Plain;
};
struct ActionInfo {
    std::string name;
    std::string description;
    std::vector<ActionProcedure> procedures;
};
struct Note {
    std::string key;
    std::string text;
};

// The standard label of an exit code ("Success", "Checking chain failure", ...); empty for a
// code outside the table.
std::string_view exit_code_label(std::int32_t code);

struct Program;

class Player {
public:
    explicit Player(Limits limits = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Reads the whole program text. False, with the first error and its line, when the text is
    // not a program this player reads; the player then holds no program.
    bool load(std::string_view text, Diagnostic& error);

    Dialect dialect() const;
    const std::vector<ActionInfo>& actions() const;
    const std::vector<Note>& notes() const;
    // True when the loaded program declares a Boolean or integer variable `name` (in any case),
    // which an entry of the initialisation list sets: a name that is none would be set in vain.
    bool declares(std::string_view name) const;

    // Runs the loaded program from fresh variables. Never throws.
    RunResult run(const RunOptions& options, JtagPort& port, PlayerHost& host);

private:
    Limits limits_;
    std::unique_ptr<Program> program_;
};

}  // namespace tapsmith::stapl
