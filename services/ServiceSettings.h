#pragma once
// Where the online service lives and what the client shares with it, kept in the "Service"
// section of config.ini:
//   ServiceHost  host[:port] of the version and feedback service (HTTPS); empty = offline
//   UploadHost   host[:port] of the picture store (HTTP); empty = no picture upload
//   TokenSalt    the 12 characters the feedback token is salted with; must equal the service's
//   CaFile       optional PEM file of trusted certificates used instead of the system store
#include <string>

namespace services {

struct ServiceSettings {
    std::string serviceHost;
    std::string uploadHost;
    std::string tokenSalt;
    std::string caFile;

    static constexpr const char *kSection = "Service";
    static constexpr const char *kServiceHostKey = "ServiceHost";
    static constexpr const char *kUploadHostKey = "UploadHost";
    static constexpr const char *kTokenSaltKey = "TokenSalt";
    static constexpr const char *kCaFileKey = "CaFile";
    // The salt the released service expects; written into the file the first time it is read.
    static constexpr const char *kDefaultTokenSalt = "Vr7$kQ2!xN9@";

    // <application-data folder>/VantorelleBanlv/Config/config.ini
    static std::string defaultConfigFile();

    // Reads the section. When the file has no salt yet, the section is written with the default
    // salt (and the keys present so far) so the user can find and edit it. Values that cannot
    // be used are reported on standard output and left empty, which makes the requests that
    // need them fail at once.
    static ServiceSettings load(const std::string &configFile);

    // host name, IPv4 address or bracketed IPv6 address, optionally followed by ":port"
    static bool isValidHost(const std::string &host);
    // exactly 12 printable ASCII characters without blanks
    static bool isValidSalt(const std::string &salt);
};

} // namespace services
