// MemoryStream: a C stream for code that writes to a FILE*, read back as text; a scratch file
// of its own in the temporary folder (as open_memstream would be, on every system).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console.hpp"

namespace tapsmith::testing {

class MemoryStream {
public:
    MemoryStream() {
        static int made = 0;  // one name per stream of the process
        path_ = (std::filesystem::temp_directory_path() /
                 ("tapsmith_stream_" + std::to_string(platform::process_id()) + "_" + std::to_string(++made)))
                    .string();
        file_ = std::fopen(path_.c_str(), "w+b");
    }
    ~MemoryStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* file() const { return file_; }
    // All that was written so far; the stream goes on at its end.
    std::string text() const {
        std::string text;
        if (file_ == nullptr) return text;
        std::fflush(file_);
        std::rewind(file_);
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) text.append(chunk, got);
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace tapsmith::testing
