// Driver loaders: how the adapter finds a driver library, reads its version and looks up its
// entry points; the shared-library loader and an in-process one for tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jtag_io/driver_library.h"
#include "platform/file_version.hpp"

namespace tapsmith::jtag_io {

// One pointer per entry point of driver_library.h; null where the library lacks it.
struct DriverEntryPoints {
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) result(*name) parameters = nullptr;
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
};

// A driver library that is loaded. Destroying the object releases the library; entry points
// taken from it must not be called after that.
class LoadedDriver {
public:
    // An entry point as an untyped function pointer; the caller casts it to its type.
    using EntryPoint = void (*)();

    virtual ~LoadedDriver() = default;
    // The full path of the library file; nothing when it cannot be obtained.
    virtual std::optional<std::string> full_path() const = 0;
    // The file version of the library; nothing when the file has no version information.
    virtual std::optional<platform::FileVersion> file_version() const = 0;
    // The entry point `name` of driver_library.h; null when the library lacks it.
    virtual EntryPoint entry_point(const char* name) const = 0;
};

// Loads driver libraries by file name ("cvxlink.so"). Called by the adapter while it connects.
class DriverLoader {
public:
    virtual ~DriverLoader() = default;
    // The library `file_name`, or null when it cannot be found or loaded.
    virtual std::unique_ptr<LoadedDriver> load(const std::string& file_name) = 0;
};

// Loads shared libraries from one folder: by default the running executable's folder, where
// the adapter expects its driver libraries, and when a library is not there from
// `../lib/tapsmith/` beside that folder (an installed tree). The version is read from the
// library's file.
class FolderDriverLoader final : public DriverLoader {
public:
    FolderDriverLoader();
    explicit FolderDriverLoader(std::string folder);
    std::unique_ptr<LoadedDriver> load(const std::string& file_name) override;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

// Loads the one library file at `path` whatever file name the adapter asks for: for a run that
// is handed its driver library by path.
class PathDriverLoader final : public DriverLoader {
public:
    explicit PathDriverLoader(std::string path) : path_(std::move(path)) {}
    std::unique_ptr<LoadedDriver> load(const std::string& file_name) override;

private:
    std::string path_;
};

// A driver that lives in the process: its entry points, and what its "file" answers.
struct InProcessDriver {
    std::string file_name;                         // "cvxlink.so" or "cvxlink2.so"
    std::optional<std::string> path;               // none: the path cannot be obtained
    std::optional<platform::FileVersion> version;  // none: no version information
    DriverEntryPoints entry_points;                // null members are missing entry points
};

// Hands out in-process drivers by file name; a name it does not hold is not found. The loader
// must outlive every driver it hands out.
class FunctionTableLoader final : public DriverLoader {
public:
    explicit FunctionTableLoader(std::vector<InProcessDriver> drivers);
    std::unique_ptr<LoadedDriver> load(const std::string& file_name) override;
    // Drivers handed out and not yet released.
    int drivers_loaded() const { return drivers_loaded_; }
    // Every load asked for, found or not.
    int loads_asked() const { return loads_asked_; }

private:
    std::vector<InProcessDriver> drivers_;
    int drivers_loaded_ = 0;
    int loads_asked_ = 0;
};

}  // namespace tapsmith::jtag_io
