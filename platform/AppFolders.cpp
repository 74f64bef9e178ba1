/*
 * Joins fixed subfolders onto the application-data and documents folders; it only forms strings,
 * so whoever writes there must make sure the folder exists.
 */
#include "platform/AppFolders.h"

#include "platform/Paths.h"

namespace platform {

std::string settingsFolder() {
    return appDataFolder() + "/VantorelleBanlv/Config/";
}

std::string settingsFile() {
    return settingsFolder() + "config.ini";
}

std::string logFolder() {
    return appDataFolder() + "/VantorelleHelper/Log/";
}

std::string videoFolder() {
    return documentsFolder() + "/VantorelleBanlv/Video/";
}

std::string snapshotFolder() {
    return documentsFolder() + "/TorvaneZhuShou/Pic/";
}

} // namespace platform
