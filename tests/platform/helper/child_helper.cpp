// A program for the child-process tests: does what its arguments say, in their order.
//   out TEXT / err TEXT   TEXT on standard output / standard error
//   bulk N                N bytes on standard output
//   env NAME              "NAME=value" or "NAME unset" on standard output
//   read                  reads standard input to its end, "read N" (the bytes) on standard output
//   fds                   the open file descriptors, "fds 0 1 2 ..." on standard output
//   channel TEXT          TEXT on the descriptor given by the last two arguments (--channel N)
//   fill-channel          writes to that descriptor until a write fails, "full" on standard output
//   hold                  waits until a signal ends it
//   raise N               sends itself signal N
//   exit N                exits with N
// Without an exit it exits with 0.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) std::exit(90);
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void say(int fd, const std::string& text) { write_all(fd, text.data(), text.size()); }

int channel_of(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[argc - 2], "--channel") != 0) std::exit(91);
    return std::atoi(argv[argc - 1]);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string what = argv[i];
        const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (what == "out") {
            say(STDOUT_FILENO, next());
        } else if (what == "err") {
            say(STDERR_FILENO, next());
        } else if (what == "bulk") {
            const std::string block(4096, 'x');
            for (long left = std::atol(next()); left > 0; left -= static_cast<long>(block.size()))
                write_all(STDOUT_FILENO, block.data(),
                          std::min<std::size_t>(block.size(), static_cast<std::size_t>(left)));
        } else if (what == "env") {
            const std::string name = next();
            const char* v = std::getenv(name.c_str());
            say(STDOUT_FILENO, name + (v != nullptr ? std::string("=") + v : " unset") + "\n");
        } else if (what == "read") {
            char chunk[256];
            long total = 0;
            for (ssize_t got; (got = ::read(STDIN_FILENO, chunk, sizeof chunk)) != 0;) {
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) std::exit(92);
                total += got;
            }
            say(STDOUT_FILENO, "read " + std::to_string(total) + "\n");
        } else if (what == "fds") {
            std::string list = "fds";
            for (int fd = 0; fd < 4096; ++fd)
                if (::fcntl(fd, F_GETFD) >= 0) list += " " + std::to_string(fd);
            say(STDOUT_FILENO, list + "\n");
        } else if (what == "channel") {
            say(channel_of(argc, argv), next());
        } else if (what == "fill-channel") {
            const int fd = channel_of(argc, argv);
            const std::string line = "1 2\n";
            while (::write(fd, line.data(), line.size()) > 0) {
            }
            say(STDOUT_FILENO, errno == EAGAIN ? "full\n" : "failed\n");
        } else if (what == "hold") {
            for (;;) ::pause();
        } else if (what == "raise") {
            ::raise(std::atoi(next()));
        } else if (what == "exit") {
            return std::atoi(next());
        } else if (what == "--channel") {
            next();
        } else {
            std::fprintf(stderr, "child_helper: unknown action %s\n", what.c_str());
            return 93;
        }
    }
    return 0;
}
