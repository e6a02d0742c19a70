// The executable's path from GetModuleFileNameW, with '/' between the folders as the rest of the
// program writes them (Windows takes either).
#include "platform/executable_path.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

std::string executable_path() {
    // A path may be longer than MAX_PATH: the buffer grows until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    constexpr std::size_t longest = 32768;
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (buffer.size() >= longest) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string path = to_utf8(buffer);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string executable_folder() {
    const std::string path = executable_path();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

}  // namespace tapsmith::platform
