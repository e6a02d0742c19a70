// RunOptions: the files the options name.
#include "run/run_options.hpp"

#include <strings.h>

#include "platform/files.hpp"

namespace tapsmith::run {

namespace {
bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           ::strncasecmp(name.data() + (name.size() - suffix.size()), suffix.data(), suffix.size()) == 0;
}
}  // namespace

FileFormat file_format_of_name(std::string_view file_name) {
    if (ends_with_ignoring_case(file_name, ".xsvf")) return FileFormat::Xsvf;
    if (ends_with_ignoring_case(file_name, ".svf")) return FileFormat::Svf;
    return FileFormat::None;
}

std::string signal_dump_path(const RunOptions& options) {
    if (!options.signal_dump_file.empty()) return options.signal_dump_file;
    if (!options.signal_dump || options.file_name.empty()) return {};
    const std::string path = platform::with_extension(options.file_name, ".vcd");
    // never the program file itself
    return ::strcasecmp(path.c_str(), options.file_name.c_str()) == 0 ? options.file_name + ".vcd" : path;
}

}  // namespace tapsmith::run
