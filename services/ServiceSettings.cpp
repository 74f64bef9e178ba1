/*
 * Loads the client's settings from one section of an ini file and checks the hosts and the salt
 * before they are used. A value that fails its check is logged and blanked in memory, and
 * HttpClient treats the blank as switched off: no serviceHost means no version check or feedback,
 * no tokenSalt no feedback, no uploadHost no picture.
 */
#include "services/ServiceSettings.h"

#include "services/ServiceLog.h"

#include "platform/AppFolders.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <cstdio>
#include <cstdlib>

namespace services {

namespace {

bool isHostNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

bool isIpv6Char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

bool isValidPort(const std::string &port) {
    // Five digits at most keep strtol far from overflow. "65535" passes, "0" and "65536" fail the
    // range test below.
    if (port.empty() || port.size() > 5) {
        return false;
    }
    for (char c : port) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    long value = std::strtol(port.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535;
}

// An empty host passes without a log line, as it only means that the key is not set.
std::string checkedHost(const std::string &value, const char *key) {
    if (value.empty() || ServiceSettings::isValidHost(value)) {
        return value;
    }
    ServiceLog::write(("service settings: " + std::string(key) + " \"" + value +
                       "\" is not a host[:port]; ignored")
                          .c_str());
    return std::string();
}

} // namespace

std::string ServiceSettings::defaultConfigFile() {
    return platform::settingsFile();
}

// Characters such as "/" and "@" are in neither allowed set, so an accepted value can stand
// between the scheme and the path without changing the rest of the URL.
bool ServiceSettings::isValidHost(const std::string &host) {
    std::string::size_type portStart = std::string::npos;
    if (!host.empty() && host[0] == '[') {
        std::string::size_type close = host.find(']');
        // At least two characters must stand between the brackets, as in the shortest address:
        // "[::]" has its closing bracket at index 3.
        if (close == std::string::npos || close < 3) {
            return false;
        }
        for (std::string::size_type i = 1; i < close; ++i) {
            if (!isIpv6Char(host[i])) {
                return false;
            }
        }
        if (close + 1 == host.size()) {
            return true;
        }
        if (host[close + 1] != ':') {
            return false;
        }
        // In "[::1]:8080" the bracket closes at 4 and the port starts at 6. With nothing after the
        // colon the port is empty and isValidPort refuses it.
        portStart = close + 2;
    } else {
        // Only the first colon splits. An IPv6 address without brackets leaves further colons in
        // the port part, where they are refused.
        std::string::size_type colon = host.find(':');
        std::string name = host.substr(0, colon);
        if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') {
            return false;
        }
        for (char c : name) {
            if (!isHostNameChar(c)) {
                return false;
            }
        }
        if (colon == std::string::npos) {
            return true;
        }
        portStart = colon + 1;
    }
    return isValidPort(host.substr(portStart));
}

bool ServiceSettings::isValidSalt(const std::string &salt) {
    if (salt.size() != 12) {
        return false;
    }
    for (char c : salt) {
        // The range leaves out blanks and control characters. Bytes of non-ASCII text fail whether
        // char is signed or not.
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

ServiceSettings ServiceSettings::load(const std::string &configFile) {
    ServiceSettings settings;
    settings.serviceHost = platform::getProfileString(configFile, kSection, kServiceHostKey);
    settings.uploadHost = platform::getProfileString(configFile, kSection, kUploadHostKey);
    settings.tokenSalt = platform::getProfileString(configFile, kSection, kTokenSaltKey);
    settings.caFile = platform::getProfileString(configFile, kSection, kCaFileKey);

    if (settings.tokenSalt.empty()) {
        settings.tokenSalt = kDefaultTokenSalt;
        // The settings store creates the file (its absence marks a first run), so the section
        // is only added to a file that is already there. A failed write only costs the user the
        // visible key; the value holds for this run.
        if (platform::fileExists(configFile)) {
            // The hosts are written as they were read, before the checks below, so a mistyped one
            // stays in the file for the user to correct.
            const platform::ProfileEntry entries[] = {
                {kSection, kServiceHostKey, settings.serviceHost},
                {kSection, kUploadHostKey, settings.uploadHost},
                {kSection, kTokenSaltKey, settings.tokenSalt},
                {kSection, kCaFileKey, settings.caFile},
            };
            platform::writeProfileEntries(configFile, entries,
                                          sizeof(entries) / sizeof(entries[0]));
        }
    } else if (!isValidSalt(settings.tokenSalt)) {
        ServiceLog::write(("service settings: " + std::string(kTokenSaltKey) +
                           " must be 12 printable characters; feedback is off")
                              .c_str());
        // With an empty salt postFeedback gives up before it uploads a picture; the version check
        // does not use the salt.
        settings.tokenSalt.clear();
    }
    settings.serviceHost = checkedHost(settings.serviceHost, kServiceHostKey);
    settings.uploadHost = checkedHost(settings.uploadHost, kUploadHostKey);
    return settings;
}

} // namespace services
