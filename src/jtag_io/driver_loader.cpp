// Driver loaders over shared libraries and over in-process function tables.
#include "jtag_io/driver_loader.hpp"

#include <cstring>
#include <utility>

#include "platform/dynamic_library.hpp"
#include "platform/executable_path.hpp"
#include "platform/install_layout.hpp"

namespace tapsmith::jtag_io {

namespace {

class SharedLibraryDriver final : public LoadedDriver {
public:
    explicit SharedLibraryDriver(platform::DynamicLibrary library) : library_(std::move(library)) {}

    std::optional<std::string> full_path() const override { return library_.full_path(); }
    std::optional<platform::FileVersion> file_version() const override {
        const auto path = library_.full_path();
        if (!path) return std::nullopt;
        return platform::read_file_version(*path);
    }
    EntryPoint entry_point(const char* name) const override {
        return reinterpret_cast<EntryPoint>(library_.symbol(name));
    }

private:
    platform::DynamicLibrary library_;
};

class TableDriver final : public LoadedDriver {
public:
    TableDriver(const InProcessDriver& driver, int& loaded) : driver_(driver), loaded_(loaded) { ++loaded_; }
    ~TableDriver() override { --loaded_; }
    TableDriver(const TableDriver&) = delete;
    TableDriver& operator=(const TableDriver&) = delete;

    std::optional<std::string> full_path() const override { return driver_.path; }
    std::optional<platform::FileVersion> file_version() const override { return driver_.version; }
    EntryPoint entry_point(const char* name) const override {
        const DriverEntryPoints& e = driver_.entry_points;
        const std::pair<const char*, EntryPoint> table[] = {
#define TAPSMITH_ENTRY_POINT(result, name, parameters, arguments, missing) \
    {#name, reinterpret_cast<EntryPoint>(e.name)},
#include "jtag_io/entry_points.def"
#undef TAPSMITH_ENTRY_POINT
        };
        for (const auto& [entry_name, entry] : table)
            if (std::strcmp(entry_name, name) == 0) return entry;
        return nullptr;
    }

private:
    const InProcessDriver& driver_;
    int& loaded_;
};

}  // namespace

FolderDriverLoader::FolderDriverLoader() : folder_(platform::executable_folder()) {}

FolderDriverLoader::FolderDriverLoader(std::string folder) : folder_(std::move(folder)) {}

std::unique_ptr<LoadedDriver> FolderDriverLoader::load(const std::string& file_name) {
    // Without a known folder the bare name is searched; the executable's run path holds its folder.
    if (folder_.empty()) {
        platform::DynamicLibrary library(file_name);
        if (!library.is_loaded()) return nullptr;
        return std::make_unique<SharedLibraryDriver>(std::move(library));
    }
    // Installed, the executables are in bin/ and the driver libraries in lib/tapsmith/.
    for (const std::string& folder : platform::library_folders(folder_)) {
        platform::DynamicLibrary library(folder + "/" + file_name);
        if (library.is_loaded()) return std::make_unique<SharedLibraryDriver>(std::move(library));
    }
    return nullptr;
}

std::unique_ptr<LoadedDriver> PathDriverLoader::load(const std::string& file_name) {
    static_cast<void>(file_name);
    platform::DynamicLibrary library(path_);
    if (!library.is_loaded()) return nullptr;
    return std::make_unique<SharedLibraryDriver>(std::move(library));
}

FunctionTableLoader::FunctionTableLoader(std::vector<InProcessDriver> drivers) : drivers_(std::move(drivers)) {}

std::unique_ptr<LoadedDriver> FunctionTableLoader::load(const std::string& file_name) {
    ++loads_asked_;
    for (const InProcessDriver& driver : drivers_)
        if (driver.file_name == file_name) return std::make_unique<TableDriver>(driver, drivers_loaded_);
    return nullptr;
}

}  // namespace tapsmith::jtag_io
