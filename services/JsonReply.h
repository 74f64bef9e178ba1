#pragma once
// Tolerant reading of the service's JSON replies: a missing key, or a value of another type,
// reads as 0 or as an empty string instead of throwing.
#include <json/value.h>

#include <string>

namespace services {

class JsonReply {
public:
    // Parses the whole text; false when it is not a JSON document.
    static bool parse(const std::string &text, Json::Value &root);

    static int intField(const Json::Value &object, const char *key);
    static std::string stringField(const Json::Value &object, const char *key);
    // The member when it is an object, else an empty object.
    static const Json::Value &objectField(const Json::Value &object, const char *key);
};

} // namespace services
