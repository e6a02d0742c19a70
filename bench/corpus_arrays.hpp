// The corpus files the benchmarks read, and the compressed arrays in them.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace tapsmith::bench {

// The whole file, read into one string of its size; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!in) return {};
    return text;
}

// The text after `= @` of the declaration that starts with `head`, up to and with its `;`;
// empty when the file has no such declaration.
inline std::string_view array_text(std::string_view file, std::string_view head) {
    const std::size_t at = file.find(head);
    if (at == std::string_view::npos) return {};
    const std::size_t from = file.find('@', at);
    if (from == std::string_view::npos) return {};
    const std::size_t end = file.find(';', from);
    if (end == std::string_view::npos) return {};
    return file.substr(from + 1, end - from);
}

}  // namespace tapsmith::bench
