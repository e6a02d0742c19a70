// DynamicLibrary: a shared library loaded at run time, released when the object goes.
#pragma once

#include <optional>
#include <string>

namespace tapsmith::platform {

// Owns one reference to a loaded library. Move-only; the destructor and release() give the
// reference back (the library leaves the process when no other reference holds it).
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // Loads `file`. A name with a '/' is a path; a bare name is taken from the executable's own
    // folder when it is there, else searched the way the dynamic linker searches. Every entry
    // point is resolved at load time. On failure the object holds no library and load_error()
    // says why.
    explicit DynamicLibrary(const std::string& file);
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool is_loaded() const { return handle_ != nullptr; }
    // The loader's reason for the last failed load; empty after a successful one.
    const std::string& load_error() const { return load_error_; }

    // The address of the exported symbol `name`; null when it is absent or nothing is loaded.
    void* symbol(const char* name) const;
    // The absolute path of the file the library was loaded from; nothing when no library is
    // loaded or the loader cannot tell.
    std::optional<std::string> full_path() const;
    // Gives the reference back now; the object then holds no library.
    void release();

private:
    void* handle_ = nullptr;
    std::string load_error_;
};

}  // namespace tapsmith::platform
