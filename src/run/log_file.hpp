// LogFile: the intensive log "scanhand.log", every token and statement of a pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tapsmith::run {

inline constexpr const char* log_file_name = "scanhand.log";

// Lines end with CR LF; failures throw tapsmith::IoError.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void create(const char* path);  // an existing file is emptied
    void close();
    bool is_open() const { return file_ != nullptr; }
    void write(std::string_view text);
    void write_number(std::uint64_t value);
    void line_end() { write("\r\n"); }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace tapsmith::run
