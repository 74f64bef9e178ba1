// The service's replies as the program reads them: any text, then the fields it looks up.
#include "services/JsonReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Json::Value root;
    // Text that does not parse ends the run here; the look-ups need a parsed root.
    if (!services::JsonReply::parse(std::string(reinterpret_cast<const char *>(data), size), root))
        return 0;
    const Json::Value &inner = services::JsonReply::objectField(root, "result");
    const Json::Value &top = root;
    for (const Json::Value *object : {&top, &inner}) {
        for (const char *key :
             {"status", "succ", "result", "message", "content", "first", "maxVersion", "url"}) {
            // Each key is read as all three types whatever it holds, so {"status":"x"} also goes
            // through intField. The results are dropped: only a crash or sanitizer report matters.
            services::JsonReply::intField(*object, key);
            services::JsonReply::stringField(*object, key);
            services::JsonReply::objectField(*object, key);
        }
    }
    return 0;
}
