// The text report: the report lines written beside the program file.
#pragma once

#include <string>
#include <vector>

namespace tapsmith::run {

// The program file's name with its extension replaced by ".txt" (appended when it has none).
// A program file that is itself a ".txt" file gets ".txt" appended, so the report never
// overwrites the program file.
std::string text_report_path(const std::string& program_file);

// Writes every line followed by CR LF; an empty list gives an empty file.
// Throws tapsmith::IoError when the file cannot be created or written.
void write_text_report(const std::string& path, const std::vector<std::string>& lines);

}  // namespace tapsmith::run
