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
    // Loads `file`. A name with a '/' (on Windows a '\\' too) is a path; a bare name is taken
    // from the executable's own folder or lib/tapsmith/ of its tree, never from the system's
    // search path. POSIX resolves every entry point at load time; Windows loads a library by its
    // full path, and the libraries it needs from its own folder first. On failure the object
    // holds no library and load_error() says why, in words.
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
    // The absolute path of the file the library was loaded from (as it was named, made
    // absolute); nothing when no library is loaded or the loader cannot tell.
    std::optional<std::string> full_path() const;
    // Gives the reference back now; the object then holds no library.
    void release();

private:
    void* handle_ = nullptr;
    std::string load_error_;
    std::string path_;  // Windows: the absolute path it was loaded by (POSIX asks the loader)
};

// True when the library file `path` is loaded in the process now (by anyone); it is not loaded
// by the question.
bool library_is_loaded(const std::string& path);

// The file of the loaded library (or executable) whose code or data holds `address`, with '/'
// between the folders; empty when the loader cannot tell.
std::string library_file_of(const void* address);

}  // namespace tapsmith::platform
