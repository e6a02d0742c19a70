// The program file's digest is read from a regular file alone: a FIFO without a writer, a
// folder or an endless device give no digest instead of blocking or reading forever.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "run/sha256.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::run {
namespace {

constexpr const char* abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct KindCase {
    const char* name;
    // the path to hash, made in `folder`; empty when this machine cannot make it
    std::string (*make)(const testing::ScratchFolder& folder);
    std::optional<std::string> digest;
};

const KindCase kind_cases[] = {
    {"fifo_without_a_writer",
     [](const testing::ScratchFolder& f) {
         return ::mkfifo(f.file("p.svf").c_str(), 0600) == 0 ? f.file("p.svf") : "";
     },
     std::nullopt},
    {"folder",
     [](const testing::ScratchFolder& f) { return ::mkdir(f.file("p.svf").c_str(), 0700) == 0 ? f.file("p.svf") : ""; },
     std::nullopt},
    {"endless_device", [](const testing::ScratchFolder&) { return std::string("/dev/zero"); }, std::nullopt},
    {"symlink_to_a_file",
     [](const testing::ScratchFolder& f) {
         return ::symlink(f.write("abc", "abc").c_str(), f.file("p.svf").c_str()) == 0 ? f.file("p.svf") : "";
     },
     abc_digest},
};

class Sha256FileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(Sha256FileKind, is_hashed_only_when_a_regular_file) {
    testing::ScratchFolder folder;
    const std::string path = GetParam().make(folder);
    if (path.empty()) GTEST_SKIP() << "this machine cannot make a " << GetParam().name;
    EXPECT_EQ(sha256_of_file(path), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Sha256FileKind, ::testing::ValuesIn(kind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapsmith::run
