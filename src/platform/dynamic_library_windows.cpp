// DynamicLibrary on LoadLibraryExW, GetProcAddress and FreeLibrary; the full path as the module's
// file name.
#include "platform/dynamic_library.hpp"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/executable_path.hpp"
#include "platform/install_layout.hpp"
#include "platform/utf16_windows.hpp"

namespace tapsmith::platform {

namespace {

HMODULE module_of(void* handle) { return static_cast<HMODULE>(handle); }

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string& file) {
    // A bare name is looked for by hand, beside the executable and then in lib/tapsmith/ of its
    // tree, and loaded by its full path: the system's search (the current folder, PATH) never
    // picks one of the program's libraries.
    std::string path = file;
    if (file.find_first_of("/\\") == std::string::npos) {
        const std::string folder = executable_folder();
        if (!folder.empty()) {
            path = find_library(folder, file);
            if (path.empty()) {
                load_error_ = file + " is neither in " + folder + " nor in " + folder + "/../lib/tapsmith";
                return;
            }
        }
    }
    // LOAD_WITH_ALTERED_SEARCH_PATH wants a full path: the libraries the loaded one needs are
    // then looked for in its own folder first.
    const std::wstring wide = to_utf16(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    if (full.empty()) full = wide;
    // No message box of the system's for a library that cannot be loaded: the caller says it.
    DWORD previous_mode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = ::LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = module == nullptr ? ::GetLastError() : 0;
    ::SetThreadErrorMode(previous_mode, nullptr);
    if (module == nullptr) {
        load_error_ = path + ": " + windows_error_text(error);
        return;
    }
    handle_ = module;
    // As named when that was absolute (the loader would give it with '\\' throughout), as the
    // loader made it absolute otherwise.
    path_ = std::filesystem::path(path).is_absolute() ? path : to_utf8(full);
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    const FARPROC address = ::GetProcAddress(module_of(handle_), name);
    // A function's address as the callers take it: the bits of the pointer, not a conversion.
    void* as_object = nullptr;
    static_assert(sizeof as_object == sizeof address);
    std::memcpy(&as_object, &address, sizeof as_object);
    return as_object;
}

std::optional<std::string> DynamicLibrary::full_path() const {
    if (handle_ == nullptr) return std::nullopt;
    if (!path_.empty()) return path_;
    std::string path = module_file_name(handle_);
    if (path.empty()) return std::nullopt;
    return path;
}

void DynamicLibrary::release() {
    if (handle_ != nullptr) ::FreeLibrary(module_of(std::exchange(handle_, nullptr)));
    path_.clear();
}

bool library_is_loaded(const std::string& path) {
    HMODULE module = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, to_utf16(path).c_str(), &module) != 0;
}

std::string library_file_of(const void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module))
        return {};
    return module_file_name(module);
}

}  // namespace tapsmith::platform
