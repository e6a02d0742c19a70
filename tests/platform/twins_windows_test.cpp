// The Windows twins of the platform layer, where their behaviour is Windows's own: UTF-8 and
// UTF-16 at the API, the system's words for an error, the loader, the child processes (pipes,
// working folder, environment, the job that ends them) and the console's stop requests.
#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/stop_signals.hpp"
#include "platform/utf16_windows.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::platform {
namespace {

TEST(Utf16, texts_go_to_utf16_and_back_and_a_broken_byte_is_the_replacement_character) {
    struct Case {
        const char* utf8;
        std::wstring utf16;
    };
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac",
         L"Gr\u00fc\u00dfe \u20ac"},
        {"\xf0\x9d\x84\x9e", L"\xd834\xdd1e"},  // outside the first plane: a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(to_utf16(c.utf8), c.utf16);
        EXPECT_EQ(to_utf8(c.utf16), c.utf8);
    }
    EXPECT_EQ(to_utf16("a\xff"
                       "b"),
              L"a\ufffd"
              L"b");
}

TEST(WindowsErrors, come_in_the_systems_words_without_the_line_end) {
    const std::string text = windows_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.rfind("error ", 0), 0u) << text;
    EXPECT_EQ(windows_error_text(0x3FFFFFFF), "error 1073741823");
    EXPECT_EQ(errno_of_windows_error(ERROR_PATH_NOT_FOUND), ENOENT);
}

TEST(WindowsLibrary, loads_by_its_full_path_names_its_entry_points_and_says_why_not) {
    {
        DynamicLibrary library(TAPSMITH_SIM_CVXLINK);
        ASSERT_TRUE(library.is_loaded()) << library.load_error();
        EXPECT_NE(library.symbol("init_jtag_controller"), nullptr);
        EXPECT_EQ(library.symbol("no_such_entry_point"), nullptr);
        // the path it was loaded by, made absolute (a path without a drive is on the current one)
        const std::optional<std::string> full = library.full_path();
        ASSERT_TRUE(full);
        EXPECT_TRUE(std::filesystem::path(*full).is_absolute()) << *full;
        EXPECT_TRUE(std::filesystem::equivalent(*full, TAPSMITH_SIM_CVXLINK)) << *full;
        EXPECT_TRUE(library_is_loaded(TAPSMITH_SIM_CVXLINK));
        // the library's code lies in the library's file
        EXPECT_EQ(std::filesystem::path(library_file_of(library.symbol("scan_io"))).filename().string(),
                  std::filesystem::path(TAPSMITH_SIM_CVXLINK).filename().string());
    }
    EXPECT_FALSE(library_is_loaded(TAPSMITH_SIM_CVXLINK));
    const testing::ScratchFolder folder;
    const DynamicLibrary text(folder.write("text.dll", "not a library"));
    EXPECT_FALSE(text.is_loaded());
    EXPECT_EQ(text.load_error().rfind(folder.file("text.dll") + ": ", 0), 0u) << text.load_error();
    EXPECT_GT(text.load_error().size(), folder.file("text.dll").size() + 2);
}

TEST(WindowsChild, runs_in_its_folder_with_its_environment_and_its_output_on_pipes) {
    const testing::ScratchFolder folder;
    ChildLaunch launch;
    // without ".exe", as the command line of Windows takes a program
    launch.program = std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli";
    launch.arguments = {"--version"};
    launch.folder = folder.path().string();
    launch.environment = {{"TAPSMITH_SIM", std::string("nowhere")}};
    launch.input_from_nowhere = true;
    launch.output = ChildOutput::pipe();
    launch.errors = ChildOutput::pipe();
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(launch, error)) << error;
    EXPECT_GT(child.id(), 0);
    std::string out;
    std::string err;
    ChildProcess* const children[] = {&child};
    for (bool open = true; open;) {
        ChildProcess::wait_for_output(children, -1);
        open = child.read(ChildPipe::Output, out);
        child.read(ChildPipe::Errors, err);
    }
    const ChildExit end = child.wait();
    EXPECT_FALSE(end.signalled);
    EXPECT_EQ(end.code, 0) << err;
    EXPECT_EQ(out.rfind("tapsmith-cli ", 0), 0u) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos);  // the output's bytes as on POSIX
}

TEST(WindowsChild, a_program_that_is_not_there_is_refused_and_a_killed_one_ends_as_killed) {
    ChildProcess child;
    std::string error;
    ChildLaunch launch;
    launch.program = std::string(TAPSMITH_BIN_DIR) + "/no-such-program.exe";
    EXPECT_FALSE(child.start(launch, error));
    EXPECT_EQ(error.rfind("cannot run " + launch.program + ": ", 0), 0u) << error;
    EXPECT_FALSE(child.running());

    // tapsmith-sim-server waits for a client without bound: only kill() ends it
    launch.program = TAPSMITH_SIM_SERVER;
    launch.arguments = {"--rbb", "0"};
    launch.output = ChildOutput::pipe();
    launch.errors = ChildOutput::nowhere();
    ASSERT_TRUE(child.start(launch, error)) << error;
    std::string out;
    ChildProcess* const children[] = {&child};
    while (out.find('\n') == std::string::npos && child.read(ChildPipe::Output, out))
        ChildProcess::wait_for_output(children, 1000);
    EXPECT_EQ(out.rfind("rbb ", 0), 0u) << out;
    EXPECT_TRUE(child.running());
    EXPECT_EQ(child.exited(), std::nullopt);
    child.kill();
    const ChildExit end = child.wait();
    EXPECT_TRUE(end.signalled);
    EXPECT_EQ(end.code, 9);
}

TEST(WindowsConsole, the_environment_reaches_getenv_and_children) {
    set_environment("TAPSMITH_TWIN_TEST", "v\xc3\xa4lue");
    ASSERT_NE(std::getenv("TAPSMITH_TWIN_TEST"), nullptr);
    wchar_t value[32] = {};
    EXPECT_GT(::GetEnvironmentVariableW(L"TAPSMITH_TWIN_TEST", value, 32), 0u);
    EXPECT_EQ(std::wstring(value), L"v\u00e4lue");
    unset_environment("TAPSMITH_TWIN_TEST");
    EXPECT_EQ(::GetEnvironmentVariableW(L"TAPSMITH_TWIN_TEST", value, 32), 0u);
    EXPECT_EQ(stop_request_name(SIGINT), std::string("SIGINT"));
    EXPECT_EQ(stop_request_name(SIGTERM), std::string("SIGTERM"));
    EXPECT_EQ(stop_request_name(0), std::string(""));
}

}  // namespace
}  // namespace tapsmith::platform
