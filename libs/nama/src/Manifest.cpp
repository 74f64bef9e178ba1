/*
 * Turns manifest text into records and answers look-ups on them. The parser splits the text into
 * lines and words and hands over its records only once the whole text is accepted. Look-ups return
 * pointers into the stored records, which last only until those records are parsed again, changed
 * or destroyed. Field values stay text until a caller asks for a number.
 */
#include "Manifest.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace nama {

// The whole text must be one finite number: strtod stops at the first character it can't use, so
// "12px" fails the end test, and "1e999" overflows to infinity and is refused. `value` is written
// only on success.
bool parseNumber(const std::string &text, double &value) {
    if (text.empty() || text.size() > 64)
        return false;
    const char *begin = text.c_str();
    char *end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end != begin + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// With a repeated key the first field wins. Null means the key is absent, while "key=" yields an
// empty string.
const std::string *ManifestRecord::field(const std::string &key) const {
    for (const auto &f : fields) {
        if (f.first == key)
            return &f.second;
    }
    return nullptr;
}

bool ManifestRecord::number(const std::string &key, double &value) const {
    const std::string *text = field(key);
    return text != nullptr && parseNumber(*text, value);
}

bool ManifestRecord::pair(const std::string &key, double &a, double &b) const {
    const std::string *text = field(key);
    if (text == nullptr)
        return false;
    const std::size_t comma = text->find(',');
    if (comma == std::string::npos)
        return false;
    // Splitting at the first comma makes "1,2,3" fail, since "2,3" is no number. `a` may already
    // be overwritten when `b` fails.
    return parseNumber(text->substr(0, comma), a) && parseNumber(text->substr(comma + 1), b);
}

bool Manifest::parse(const char *text, std::size_t size, std::string &error) {
    m_records.clear();
    std::vector<ManifestRecord> records;
    std::string line;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos <= size) {
        std::size_t end = pos;
        while (end < size && text[end] != '\n')
            ++end;
        line.assign(text + pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (unsigned char c : line) {
            if (c == 0 || (c < 0x20 && c != '\t')) {
                error = "manifest line " + std::to_string(lineNumber) + " has a control byte";
                return false;
            }
        }
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word.find('=') != std::string::npos) {
            error = "manifest line " + std::to_string(lineNumber) + " has no record type";
            return false;
        }
        ManifestRecord record;
        record.type = word;
        while (words >> word) {
            // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c".
            const std::size_t eq = word.find('=');
            if (eq == std::string::npos) {
                record.args.push_back(word);
            } else if (eq == 0) {
                error = "manifest line " + std::to_string(lineNumber) + " has an empty key";
                return false;
            } else {
                record.fields.emplace_back(word.substr(0, eq), word.substr(eq + 1));
            }
        }
        records.push_back(std::move(record));
    }
    m_records.swap(records);
    return true;
}

const ManifestRecord *Manifest::first(const std::string &type) const {
    for (const ManifestRecord &r : m_records) {
        if (r.type == type)
            return &r;
    }
    return nullptr;
}

std::string Manifest::kind() const {
    const ManifestRecord *r = first("kind");
    return r != nullptr && !r->args.empty() ? r->args[0] : std::string();
}

} // namespace nama
