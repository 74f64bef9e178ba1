#pragma once
// The text manifest of a bundle: one record per line, first word the record type, further
// words either plain arguments or key=value fields.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace nama {

struct ManifestRecord {
    std::string type;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> fields;

    const std::string *field(const std::string &key) const;
    // Parses a finite number; false when the field is missing or not a number.
    bool number(const std::string &key, double &value) const;
    // Parses "a,b"; false when missing or malformed.
    bool pair(const std::string &key, double &a, double &b) const;
};

class Manifest {
public:
    // False when a line holds a control byte or is malformed (an empty key, a field without
    // a record type); the records are then empty.
    bool parse(const char *text, std::size_t size, std::string &error);

    const std::vector<ManifestRecord> &records() const { return m_records; }
    const ManifestRecord *first(const std::string &type) const;
    // The first argument of the first "kind" record, or "" when there is none.
    std::string kind() const;

private:
    std::vector<ManifestRecord> m_records;
};

bool parseNumber(const std::string &text, double &value);

} // namespace nama
