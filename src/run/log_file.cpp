// LogFile: the intensive log, written through stdio with every failure checked.
#include "run/log_file.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/io_error.hpp"

namespace tapsmith::run {

LogFile::~LogFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void LogFile::create(const char* path) {
    close();
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr) throw IoError(std::string("Cannot create ") + path + ": " + std::strerror(errno));
}

void LogFile::close() {
    if (file_ == nullptr) return;
    const bool failed = std::ferror(file_) != 0;
    const bool close_failed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed || close_failed)
        throw IoError(std::string("Cannot write ") + log_file_name + ": " + std::strerror(errno));
}

void LogFile::write(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        throw IoError(std::string("Cannot write ") + log_file_name + ": " + std::strerror(errno));
}

void LogFile::write_number(std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace tapsmith::run
