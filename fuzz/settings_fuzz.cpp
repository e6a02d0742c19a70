// Fuzz target: the settings loader over arbitrary file contents; what it loads, saved into the
// same file and loaded again, must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_file.hpp"
#include "platform/io_error.hpp"
#include "settings/settings_file.hpp"

namespace {

bool same(const tapsmith::settings::StoredSettings& stored_a, const tapsmith::settings::StoredSettings& stored_b) {
    const tapsmith::run::RunOptions& a = stored_a.run;
    const tapsmith::run::RunOptions& b = stored_b.run;
    return stored_a.page == stored_b.page && a.file_type == b.file_type && a.text_report == b.text_report &&
           a.file_format == b.file_format && a.logging == b.logging && a.syntax_check == b.syntax_check &&
           a.execute == b.execute && a.file_name == b.file_name && a.on_scan_error == b.on_scan_error &&
           a.retry_text == b.retry_text && a.show_retries == b.show_retries && a.runtest_unit == b.runtest_unit &&
           a.device == b.device && a.port == b.port && a.tck == b.tck && a.full_svf == b.full_svf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    static fuzzing::MemoryFile file;
    const std::string& path = file.hold(data, size);
    const settings::StoredSettings loaded = settings::load_settings(path);
    try {
        settings::save_settings(path, loaded);
    } catch (const IoError&) {
        std::abort();  // a memory file can always be written
    }
    if (!same(settings::load_settings(path), loaded)) std::abort();
    return 0;
}
