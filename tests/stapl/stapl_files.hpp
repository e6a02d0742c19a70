// The corpus files of the JAM/STAPL tests, read whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tapsmith::testing {

inline std::string read_corpus_file(const std::string& relative) {
    std::ifstream in(std::string(TAPSMITH_CORPUS_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tapsmith::testing
