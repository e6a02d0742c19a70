// The text report beside the program file.
#include "run/text_report.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace tapsmith::run {

std::string text_report_path(const std::string& program_file) {
    const std::string path = platform::with_extension(program_file, ".txt");
    // a program file that is a .txt file itself keeps it: the report goes beside it
    return ::strcasecmp(path.c_str(), program_file.c_str()) == 0 ? program_file + ".txt" : path;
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

}  // namespace tapsmith::run
