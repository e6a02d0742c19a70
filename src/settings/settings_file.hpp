// The settings file: the options of the main window in an INI file, beside the executable or
// in the user's configuration folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_options.hpp"

namespace tapsmith::settings {

// The chain the window knows, in a section of its own ([Chain]): the IR lengths as detected or
// typed, the device the program file is aimed at, and the preflight box. The section is written
// only while one of them is set, so a window that never used them leaves the file as it was.
struct ChainSettings {
    std::string description;        // "Description": "10,5,8", nearest TDO first; empty: none
    int device = -1;                // "Device": the chain device from 0 nearest TDO; -1 none
    std::optional<bool> preflight;  // "Preflight"; unset: on when a description or device is given
    bool preflight_on() const { return preflight.value_or(!description.empty() || device >= 0); }
    bool in_use() const { return !description.empty() || device >= 0 || preflight_on(); }
};

// The JAM/STAPL options the window keeps, in a section of their own ([JAM_Player]): the
// Variables field as typed and the procedures the operator switched for the file last run with
// switches. Written only while one of them is set, like [Chain].
struct JamSettings {
    std::string variables;             // "Variables": the initialisation list as typed
    std::string procedures_file;       // "Procedures File": the file the two lists are for
    std::vector<std::string> enable;   // "Enable": OPTIONAL procedures switched on, by commas
    std::vector<std::string> disable;  // "Disable": RECOMMENDED procedures switched off
    bool in_use() const { return !variables.empty() || !enable.empty() || !disable.empty(); }
};

// What the settings file holds: the options of a run, the page the window shows, the chain and
// the JAM/STAPL options.
struct StoredSettings {
    run::RunOptions run;
    int page = 0;  // 0 Program, 1 Report, 2 Options, 3 Chain
    ChainSettings chain;
    JamSettings jam;
};

// The executable's path with its extension replaced by ".INI", when that file exists (or one
// whose name differs only in case, tapsmith.ini) or when the executable does not run from the
// prefix it was installed to (the build tree, a copied or unpacked tree). Installed, the file of
// that name in the user's configuration folder (~/.config/tapsmith/tapsmith.INI).
std::string settings_path_for(const std::string& executable_path);

// Reads the eighteen keys in table order; a missing file, section or key, or a value that is
// no integer where one is read, gives the key's default. A stored position that its choice
// does not have reads as None (nothing chosen).
StoredSettings load_settings(const std::string& path);

// The same, with `problem` naming why a file that is there was not read (no regular file, such
// as a FIFO or a device, refused at once; unreadable; larger than 1 MiB): every default then.
// /dev/null is no settings at all, without a problem.
StoredSettings load_settings(const std::string& path, std::string& problem);

// Writes the eighteen keys in table order (Full SVF, [Target Connection] Target, then
// [SVF_Player] VCD last), then [Chain] while the chain is in use and [JAM_Player] while the
// JAM/STAPL options are (else each of the two sections is removed), keeping every other line of
// an existing file.
// Throws tapsmith::IoError("Unable to write to <path>") when the file cannot be written.
void save_settings(const std::string& path, const StoredSettings& stored);

}  // namespace tapsmith::settings
