#pragma once
// The engine and the libraries below it (built without Qt) compose their messages in Chinese,
// the program's own language, and write them to the log so. This gives the wording the user
// reads: the translation of a fixed message, or of the template a composed message was filled
// from (platform::fillTemplate), with the same parts filled in. A text no translation knows is
// given back as it is.
#include <QString>

#include <string>

class EngineMessageText {
public:
    static QString translate(const std::string &text);
};
