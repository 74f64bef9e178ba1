/*
 * Reads fields from parsed JSON whatever shape the reply has. Each field reader checks that it was
 * given an object, looks the key up without inserting it, and tests the type before converting.
 * Since objectField falls back to an empty object, its result can go straight into intField or
 * stringField.
 */
#include "services/JsonReply.h"

#include <json/reader.h>

#include <memory>

namespace services {

namespace {
// objectField returns a reference, so its fallback has to outlive the call.
const Json::Value &missing() {
    static const Json::Value value(Json::objectValue);
    return value;
}
} // namespace

bool JsonReply::parse(const std::string &text, Json::Value &root) {
    try {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (...) {
        return false;
    }
}

const Json::Value &JsonReply::objectField(const Json::Value &object, const char *key) {
    if (!object.isObject()) {
        return missing();
    }
    const Json::Value *member = object.find(key, key + std::char_traits<char>::length(key));
    if (member == nullptr || !member->isObject()) {
        return missing();
    }
    return *member;
}

int JsonReply::intField(const Json::Value &object, const char *key) {
    if (!object.isObject()) {
        return 0;
    }
    const Json::Value *member = object.find(key, key + std::char_traits<char>::length(key));
    // The range test matters because asInt throws on a number such as 3000000000, which reads as 0
    // here. A boolean true reads as 1.
    if (member == nullptr || !(member->isNumeric() || member->isBool()) ||
        !member->isConvertibleTo(Json::intValue)) {
        return 0;
    }
    return member->asInt();
}

std::string JsonReply::stringField(const Json::Value &object, const char *key) {
    if (!object.isObject()) {
        return std::string();
    }
    const Json::Value *member = object.find(key, key + std::char_traits<char>::length(key));
    if (member == nullptr || !member->isString()) {
        return std::string();
    }
    return member->asString();
}

} // namespace services
