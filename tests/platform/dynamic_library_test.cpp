// DynamicLibrary: loading by path and by bare name, entry points, full path and release.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

#include "platform/dynamic_library.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::platform {
namespace {

// Whether the library file is in the process now (asking does not load it).
bool in_process(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

std::string canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST(DynamicLibrary, loads_by_path_and_finds_its_entry_points) {
    const DynamicLibrary library(TAPSMITH_SIM_CVXLINK);
    ASSERT_TRUE(library.is_loaded()) << library.load_error();
    EXPECT_NE(library.symbol("scan_io"), nullptr);
    EXPECT_NE(library.symbol("jtag_io_error"), nullptr);
    EXPECT_EQ(library.symbol("no_such_entry_point"), nullptr);
    ASSERT_TRUE(library.full_path());
    EXPECT_EQ(canonical(*library.full_path()), canonical(TAPSMITH_SIM_CVXLINK));
}

TEST(DynamicLibrary, loads_a_bare_name_from_the_executables_folder) {
    const DynamicLibrary library("cvxlink2.so");
    ASSERT_TRUE(library.is_loaded()) << library.load_error();
    ASSERT_TRUE(library.full_path());
    EXPECT_EQ(canonical(*library.full_path()), canonical(TAPSMITH_SIM_CVXLINK2));
}

TEST(DynamicLibrary, gives_an_absolute_path_for_a_library_loaded_by_a_relative_one) {
    const auto relative = std::filesystem::relative(TAPSMITH_SIM_CVXLINK).string();
    ASSERT_NE(relative.find('/'), std::string::npos);
    const DynamicLibrary library(relative);
    ASSERT_TRUE(library.is_loaded()) << library.load_error();
    ASSERT_TRUE(library.full_path());
    EXPECT_EQ(library.full_path()->front(), '/');
    EXPECT_EQ(canonical(*library.full_path()), canonical(TAPSMITH_SIM_CVXLINK));
}

TEST(DynamicLibrary, a_file_that_cannot_be_loaded_leaves_no_library_and_a_reason) {
    const testing::ScratchFolder folder;
    for (const std::string& file :
         {folder.file("absent.so"), folder.write("text.so", "not a library"), folder.write("empty.so", "")}) {
        SCOPED_TRACE(file);
        const DynamicLibrary library(file);
        EXPECT_FALSE(library.is_loaded());
        EXPECT_FALSE(library.load_error().empty());
        EXPECT_EQ(library.symbol("scan_io"), nullptr);
        EXPECT_EQ(library.full_path(), std::nullopt);
    }
}

TEST(DynamicLibrary, release_and_destruction_take_the_library_out_of_the_process) {
    const std::string path = TAPSMITH_SIM_FIXTURE_OLD;
    ASSERT_FALSE(in_process(path));
    {
        DynamicLibrary library(path);
        ASSERT_TRUE(library.is_loaded());
        EXPECT_TRUE(in_process(path));
        library.release();
        EXPECT_FALSE(library.is_loaded());
        EXPECT_FALSE(in_process(path));

        library = DynamicLibrary(path);
        DynamicLibrary moved(std::move(library));
        EXPECT_FALSE(library.is_loaded());
        EXPECT_TRUE(moved.is_loaded());
        EXPECT_TRUE(in_process(path));
    }
    EXPECT_FALSE(in_process(path));
}

}  // namespace
}  // namespace tapsmith::platform
