// SHA-256 against the FIPS 180-4 examples and a file read in pieces.
#include <gtest/gtest.h>

#include <fstream>

#include "run/sha256.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::run {
namespace {

std::string digest_of(const std::string& text, std::size_t piece) {
    Sha256 sha;
    for (std::size_t k = 0; k < text.size(); k += piece) {
        const std::size_t n = std::min(piece, text.size() - k);
        sha.update({reinterpret_cast<const std::uint8_t*>(text.data()) + k, n});
    }
    return digest_hex(sha.finish());
}

TEST(Sha256, known_vectors_whatever_the_pieces) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqr"
         "stu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1} << 20})
            EXPECT_EQ(digest_of(c.text, piece), c.digest) << piece;
    }
    // around the padding's edges: the length just fits the last block, just does not, a whole block
    for (std::size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
        const std::string text(n, 'x');
        EXPECT_EQ(digest_of(text, 1), digest_of(text, text.size() + 1)) << n;
        EXPECT_NE(digest_of(text, 1), digest_of(text + "x", 1)) << n;
    }
}

TEST(Sha256, of_a_file_and_of_none) {
    testing::ScratchFolder folder;
    const std::string path = folder.write("program.svf", std::string(200000, 'a') + "abc");
    std::string expected;
    {
        Sha256 sha;
        const std::string text = std::string(200000, 'a') + "abc";
        sha.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        expected = digest_hex(sha.finish());
    }
    EXPECT_EQ(sha256_of_file(path), expected);
    EXPECT_EQ(sha256_of_file(folder.write("abc", "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(sha256_of_file(folder.file("absent.svf")));
}

}  // namespace
}  // namespace tapsmith::run
