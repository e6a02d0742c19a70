// SerialPattern: the pattern of --serial-pattern, matched against a whole serial in time bounded
// by the serial's length times the pattern's size, with no recursion over the serial and no
// backtracking.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tapsmith::cli {

// The longest board serial that is taken.
inline constexpr std::size_t max_serial_length = 256;

// The patterns taken (ECMAScript syntax, a subset): literal characters; `.` (any but a line
// end); classes `[abc]`, `[^a-z0-9]`; the escapes \d \D \w \W \s \S, \t \n \r \f \v, \xHH and
// an escaped punctuation character; `*`, `+`, `?`, `{m}`, `{m,}`, `{m,n}` (lazy forms too: a
// whole match does not depend on them); groups `(...)`, `(?:...)`; `|`; `^` and `$`. Refused:
// back references, look-arounds, word boundaries, counts above 255, and patterns longer than
// 1024 characters, nested deeper than 32 groups or whose expansion exceeds 8192 steps.
class SerialPattern {
public:
    // The compiled pattern, or nothing with `why` saying what is not taken.
    static std::optional<SerialPattern> compile(std::string_view pattern, std::string& why);

    // True when the whole of `text` matches.
    bool matches(std::string_view text) const;

    struct Step {
        enum class Kind { Set, Split, Jump, Begin, End, Match };
        Kind kind = Kind::Match;
        int to = 0;     // Split, Jump: the next step; Split: the first of two
        int other = 0;  // Split: the second
        int set = -1;   // Set: index into sets_
    };

private:
    std::vector<Step> steps_;
    std::vector<std::bitset<256>> sets_;
    friend class PatternCompiler;
};

}  // namespace tapsmith::cli
