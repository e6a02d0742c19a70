// StatementHeads: the heads of SVF statements, for the quick looks at a program file that are
// taken before it is played (a file's own header and trailer, its IDCODE check).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tapsmith::svf {

// Takes SVF text a character at a time: comments ("!" and "//" to the line's end) are dropped,
// blanks before a statement skipped, lines counted. Holds nothing but the statement being read.
class StatementHeads {
public:
    // Keeps the first `keep` characters of each statement.
    explicit StatementHeads(std::size_t keep) : keep_(keep) {}

    // True when `c` ended a statement (";"): its head is head() until clear_head().
    bool take(char c);
    // The statement's first characters from its first non-blank one, a line end read as a blank.
    const std::string& head() const { return head_; }
    // The line its first non-blank character stands on, from 1.
    std::uint32_t line() const { return head_line_; }
    void clear_head() { head_.clear(); }

private:
    std::size_t keep_;
    std::string head_;
    bool in_comment_ = false;
    char previous_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t head_line_ = 1;
};

}  // namespace tapsmith::svf
