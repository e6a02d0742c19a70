// JamPlayerLibrary: the JAM/STAPL player library, loaded for one run and released after it.
#pragma once

#include <string>

#include "jam_actions/jam_player_abi.h"

namespace tapsmith::jam {

// Owns one dlopen handle. Not copyable; the handle is released by close() or the destructor.
class JamPlayerLibrary {
public:
    JamPlayerLibrary() = default;
    ~JamPlayerLibrary() { close(); }
    JamPlayerLibrary(const JamPlayerLibrary&) = delete;
    JamPlayerLibrary& operator=(const JamPlayerLibrary&) = delete;

    // Loads `name`: a bare file name goes through the system's library search (the run path
    // of the executable, which names its own folder, LD_LIBRARY_PATH, the system folders); a
    // name with a '/' is loaded from that path. Releases a library loaded before. False when
    // it cannot be loaded; error() then says why.
    bool open(const std::string& name);

    // The entry point "JAMPlayer", or nullptr when the library lacks it (or none is loaded).
    JamPlayerEntry entry_point();

    // Releases the library; nothing happens when none is loaded.
    void close();

    bool is_open() const { return handle_ != nullptr; }
    // The loader's text for the last failure of open() or entry_point().
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace tapsmith::jam
