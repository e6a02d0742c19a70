// The remote-bitbang protocol of the simulation server: one command byte at a time, played
// from what the socket's reading thread has taken in.
#include <algorithm>
#include <string>
#include <vector>

#include "server_socket.hpp"
#include "sim_server.hpp"
#include "update_recorder.hpp"

namespace tapsmith::sim {

namespace {

// The chain behind a remote-bitbang session: one command byte at a time.
class BitbangTarget {
public:
    enum class Step { Next, Quit, Unknown };

    BitbangTarget(const ServerOptions& options, std::FILE* record)
        : chain_(chain_of(options), options.faults), recorder_(record) {}

    // Plays `c`; the answer to a read ('R') is appended to `answers`.
    Step play(char c, std::vector<char>& answers) {
        if (c >= '0' && c <= '7') {
            const int pins = c - '0';
            const bool tck = (pins & 4) != 0;
            if (tck && !tck_) {
                const bool tms = (pins & 2) != 0;
                const bool tdi = (pins & 1) != 0;
                recorder_.clock(tms, tdi);
                chain_.clock(tms, tdi);
                ++cycles_;
            }
            tck_ = tck;
        } else if (c == 'R') {
            answers.push_back(chain_.tdo() ? '1' : '0');
        } else if (c >= 'r' && c <= 'u') {
            const bool trst = ((c - 'r') & 2) != 0;
            recorder_.set_trst(trst);
            chain_.set_trst(trst);
        } else if (c == 'Q') {
            return Step::Quit;
        } else if (c != 'B' && c != 'b' && c != '\n' && c != '\r' && c != ' ') {
            return Step::Unknown;
        }
        return Step::Next;
    }

    // The end of the session, as `ok` or not; the recording is flushed.
    SessionResult finish(bool ok, std::string why) {
        recorder_.finish();
        return {ok, std::move(why), cycles_};
    }

private:
    Chain chain_;
    UpdateRecorder recorder_;
    bool tck_ = false;
    std::uint64_t cycles_ = 0;
};

}  // namespace

SessionResult serve_remote_bitbang(int fd, const ServerOptions& options, std::FILE* record) {
    BitbangTarget target(options, record);
    SocketDrain drain(fd);
    std::vector<char> in;
    in.reserve(SocketDrain::reserved);
    std::vector<char> answers;
    answers.reserve(receive_buffer_size);
    for (;;) {
        std::string problem;
        const SocketDrain::Taken taken = drain.take(in, options.timeout_ms, problem);
        if (taken == SocketDrain::Taken::Closed) return target.finish(true, {});
        if (taken != SocketDrain::Taken::Bytes) return target.finish(false, problem);
        // The answers go back after each slice, as soon as they would have with the socket read a
        // buffer at a time.
        for (std::size_t start = 0; start < in.size(); start += receive_buffer_size) {
            const std::size_t end = std::min(in.size(), start + receive_buffer_size);
            BitbangTarget::Step step = BitbangTarget::Step::Next;
            std::size_t i = start;
            for (; i < end && step == BitbangTarget::Step::Next; ++i) step = target.play(in[i], answers);
            if (step == BitbangTarget::Step::Unknown)
                return target.finish(false, "unknown remote-bitbang command byte " +
                                                std::to_string(static_cast<unsigned char>(in[i - 1])));
            if (!answers.empty() && !send_all(fd, answers.data(), answers.size(), options.timeout_ms, problem))
                return target.finish(false, problem);
            answers.clear();
            if (step == BitbangTarget::Step::Quit) return target.finish(true, {});
        }
    }
}

}  // namespace tapsmith::sim
