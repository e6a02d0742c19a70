// TAP transitions and the table of shortest TMS paths.
#include "tap_state.hpp"

namespace tapsmith::driver_kit {

namespace {

constexpr int index_of(TapState s) { return static_cast<int>(s); }

constexpr TapState step(TapState s, bool tms) { return next_tap_state(s, tms); }

// Breadth-first over the sixteen states; where two paths are as short, the one trying TMS 0
// first wins.
constexpr TmsPath shortest_path(TapState from, TapState to) {
    std::array<int, tap_state_count> previous{};
    std::array<bool, tap_state_count> tms_into{};
    std::array<bool, tap_state_count> seen{};
    std::array<int, tap_state_count> queue{};
    int head = 0;
    int tail = 0;
    queue[tail++] = index_of(from);
    seen[index_of(from)] = true;
    while (head < tail && !seen[index_of(to)]) {
        const int s = queue[head++];
        for (const bool tms : {false, true}) {
            const int n = index_of(step(static_cast<TapState>(s), tms));
            if (seen[n]) continue;
            seen[n] = true;
            previous[n] = s;
            tms_into[n] = tms;
            queue[tail++] = n;
        }
    }
    std::array<bool, tap_state_count> reversed{};
    int length = 0;
    for (int s = index_of(to); s != index_of(from); s = previous[s]) reversed[length++] = tms_into[s];
    TmsPath path;
    for (int i = 0; i < length; ++i)
        if (reversed[length - 1 - i]) path.bits[i / 8] = static_cast<std::uint8_t>(path.bits[i / 8] | 1u << (i % 8));
    path.length = static_cast<std::uint8_t>(length);
    return path;
}

using PathTable = std::array<std::array<TmsPath, tap_state_count>, tap_state_count>;

constexpr PathTable make_path_table() {
    PathTable table{};
    for (int from = 0; from < tap_state_count; ++from)
        for (int to = 0; to < tap_state_count; ++to)
            table[from][to] = shortest_path(static_cast<TapState>(from), static_cast<TapState>(to));
    return table;
}

}  // namespace

constexpr PathTable tms_paths = make_path_table();

}  // namespace tapsmith::driver_kit
