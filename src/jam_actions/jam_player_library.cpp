// JamPlayerLibrary: dlopen, dlsym and dlclose.
#include "jam_actions/jam_player_library.hpp"

#include <dlfcn.h>

namespace tapsmith::jam {

namespace {

std::string last_loader_error() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

bool JamPlayerLibrary::open(const std::string& name) {
    close();
    error_.clear();
    handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = last_loader_error();
    return handle_ != nullptr;
}

JamPlayerEntry JamPlayerLibrary::entry_point() {
    if (handle_ == nullptr) return nullptr;
    ::dlerror();
    void* symbol = ::dlsym(handle_, TAPSMITH_JAM_PLAYER_ENTRY_NAME);
    if (symbol == nullptr) {
        error_ = last_loader_error();
        return nullptr;
    }
    // POSIX guarantees that a function's address survives the trip through void*.
    return reinterpret_cast<JamPlayerEntry>(symbol);
}

void JamPlayerLibrary::close() {
    if (handle_ == nullptr) return;
    ::dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace tapsmith::jam
