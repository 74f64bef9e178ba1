#pragma once
// The program's own folders and files, in one place. Every name ends with a slash where it is a
// folder, as the callers join file names straight onto them.
#include <string>

namespace platform {

// <config>/VantorelleBanlv/Config/ and its config.ini.
std::string settingsFolder();
std::string settingsFile();
// <config>/VantorelleHelper/Log/: the diagnostic logs, and recordings while they run.
std::string logFolder();
// <Documents>/VantorelleBanlv/Video/: where finished recordings are proposed and kept.
std::string videoFolder();
// <Documents>/TorvaneZhuShou/Pic/: the cover snapshot of each recording.
std::string snapshotFolder();

} // namespace platform
