/*
 * Turns the service's version reply into two answers: whether the update prompt opens and which
 * update flag the engine keeps. The start-up path runs the check first and reads the client's
 * stored reply after a code of 0 or more.
 */
#include "services/VersionCheck.h"

#include "services/HttpClient.h"
#include "services/ServiceLog.h"

#include <string>

namespace services {

bool VersionCheck::opensPrompt(int showAlways, int result, int first) {
    if (showAlways != 0) {
        return true;
    }
    if (result == 0) {
        return false;
    }
    if (result == 1) {
        return first != 0;
    }
    // Result 2 and unknown values, negative ones included, end here.
    return true;
}

int VersionCheck::needUpdate(int checkCode, int result) {
    return checkCode < 0 ? 0 : result;
}

int VersionCheck::startupCheck(HttpClient &client, int *result) {
    ServiceLog::write("start check version");
    int code = client.checkVersion(0);
    ServiceLog::write("main_widget , line40 , check_version_result");
    ServiceLog::write(std::to_string(code).c_str());
    ServiceLog::write("stop check version");
    if (result != nullptr) {
        *result = code;
    }
    // A failed check leaves the reply values unset, so they are not read.
    return needUpdate(code, code < 0 ? 0 : client.versionResult.result);
}

} // namespace services
