// DynamicLibrary on dlopen, dlsym and dlclose; the full path from the loader's link map.
#include "platform/dynamic_library.hpp"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <utility>

#include "platform/executable_path.hpp"
#include "platform/install_layout.hpp"

namespace tapsmith::platform {

DynamicLibrary::DynamicLibrary(const std::string& file) {
    // A bare name is looked for by hand, beside the executable and then in lib/tapsmith/ of its
    // tree, and loaded by its full path: the library search path (LD_LIBRARY_PATH, the system's
    // folders) never picks one of the program's libraries.
    std::string path = file;
    if (file.find('/') == std::string::npos) {
        const std::string folder = executable_folder();
        if (!folder.empty()) {
            path = find_library(folder, file);
            if (path.empty()) {
                load_error_ = file + " is neither in " + folder + " nor in " + folder + "/../lib/tapsmith";
                return;
            }
        }
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        load_error_ = reason != nullptr ? reason : "cannot load " + file;
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

std::optional<std::string> DynamicLibrary::full_path() const {
    if (handle_ == nullptr) return std::nullopt;
    link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        map->l_name[0] == '\0')
        return std::nullopt;
    // A library loaded by a relative path is named relative to the working directory.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(map->l_name, error);
    if (error) return std::nullopt;
    return absolute.string();
}

void DynamicLibrary::release() {
    if (handle_ != nullptr) ::dlclose(std::exchange(handle_, nullptr));
}

bool library_is_loaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

std::string library_file_of(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

}  // namespace tapsmith::platform
