// The user's configuration folder on Windows: tapsmith in the roaming application data folder
// (%APPDATA%), as the shell names it.
#include "platform/install_layout.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

std::string user_config_folder() {
    wchar_t* folder = nullptr;
    std::string path;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK && folder != nullptr)
        path = to_utf8(folder);
    ::CoTaskMemFree(folder);
    if (path.empty()) {
        // no shell folder (a service's account): the variable, when it names a folder
        const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
        if (length > 1) {
            std::wstring value(length, L'\0');
            const DWORD got = ::GetEnvironmentVariableW(L"APPDATA", value.data(), length);
            value.resize(got < length ? got : 0);
            path = to_utf8(value);
        }
    }
    if (path.empty()) return {};
    std::replace(path.begin(), path.end(), '\\', '/');
    return path + "/tapsmith";
}

}  // namespace tapsmith::platform
