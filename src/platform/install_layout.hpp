// Where the parts of the program are found, in the build tree and in an installed tree (bin/,
// lib/tapsmith/, share/tapsmith/ under one prefix), and where a user's own files go.
#pragma once

#include <string>
#include <vector>

namespace tapsmith::platform {

// The folders a library of the program (a driver, the JAM/STAPL player) is looked for in, in
// this order: the executables' folder itself, then lib/tapsmith/ of the tree it belongs to.
std::vector<std::string> library_folders(const std::string& executable_folder);

// The first of `library_folders` that holds `file_name`, as a full path; empty when none does.
std::string find_library(const std::string& executable_folder, const std::string& file_name);

// True when the executables in `executable_folder` run from the prefix they were installed to:
// the tree's share/tapsmith/install-prefix, written by the install, names that same folder. The
// build tree has no such file; a tree copied or unpacked elsewhere names another folder.
bool runs_from_install_prefix(const std::string& executable_folder);

// The user's configuration folder for the program: $XDG_CONFIG_HOME/tapsmith when that is an
// absolute path, else ~/.config/tapsmith; on Windows tapsmith in the roaming application data
// folder (%APPDATA%\tapsmith), with '/' between the folders. Empty when no such folder is known.
std::string user_config_folder();

}  // namespace tapsmith::platform
