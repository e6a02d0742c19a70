// The text report beside the program file.
#include "svf_player/text_report.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/io_error.hpp"

namespace tapsmith::svf {

std::string text_report_path(const std::string& program_file) {
    const auto slash = program_file.rfind('/');
    const auto name_start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = program_file.rfind('.');
    std::string path = program_file;
    if (dot != std::string::npos && dot >= name_start) {
        if (::strcasecmp(program_file.c_str() + dot, ".txt") == 0) return program_file + ".txt";
        path.resize(dot);
    }
    return path + ".txt";
}

void write_text_report(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw IoError("Cannot create " + path + ": " + std::strerror(errno));
    bool ok = true;
    for (const std::string& line : lines) {
        ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
        ok = ok && std::fwrite("\r\n", 1, 2, file) == 2;
    }
    ok = std::fflush(file) == 0 && ok;
    const int saved = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) throw IoError("Cannot write " + path + ": " + std::strerror(saved != 0 ? saved : errno));
}

}  // namespace tapsmith::svf
