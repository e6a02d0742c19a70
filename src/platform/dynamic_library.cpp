// What DynamicLibrary is on every system: ownership of the loaded library, moved or released.
#include "platform/dynamic_library.hpp"

#include <utility>

namespace tapsmith::platform {

DynamicLibrary::~DynamicLibrary() { release(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), load_error_(std::move(other.load_error_)),
      path_(std::move(other.path_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
        load_error_ = std::move(other.load_error_);
        path_ = std::move(other.path_);
    }
    return *this;
}

}  // namespace tapsmith::platform
