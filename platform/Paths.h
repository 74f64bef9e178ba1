#pragma once
// Per-user folders and path spelling. Stands in for the roaming application-data folder, the
// Documents folder, directory-chain creation and the backslash paths kept in data.
#include <string>

namespace platform {

// $XDG_CONFIG_HOME, else $HOME/.config. No trailing slash.
std::string appDataFolder();

// The XDG documents folder ($XDG_DOCUMENTS_DIR, then user-dirs.dirs), else $HOME/Documents.
std::string documentsFolder();

// Creates every missing level of the folder; true when it exists afterwards.
bool makeDirectoryChain(const std::string &folder);

// Turns a data path written with backslashes (".\\guajian\\a.png", "fonts\\msyh.ttf") or with
// doubled slashes (".//guajian//left_bg.png") into a native path. Drive-letter paths such as
// "C:\\Windows\\Fonts\\simhei.ttf" keep their drive so callers can see they are foreign.
std::string nativePath(const std::string &dataPath);

// Folder holding the program's run-time data (bundles, pendant frames, fonts, sounds).
// Next to the executable: <bin>/../share/vantorelle, or the installed prefix's share folder.
std::string programDataFolder();

// Folder of the running executable.
std::string executableFolder();

bool fileExists(const std::string &path);

} // namespace platform
