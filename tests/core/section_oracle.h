// A reading of a section file's bytes made from the file format alone,
// sharing no code with the section model, for the model's tests to be
// compared with: the bytes cut into lines at each line feed; a header is a
// line that begins with '[' and whose last byte that is not white space is
// ']', its name what stands between the two; a section's pairs come from
// its lines up to the next line that begins with '[', each split at its
// first '=', key and value trimmed of spaces, tabs, carriage returns and
// line feeds and then of one pair of enclosing double quotes, cut at a NUL
// byte as a C string is; a line without '=' or with an empty key gives
// none. A section is replaced as the rewrite of the file line by line
// replaces it, and added after the last line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sectionoracle {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Section {
    std::string name;
    Pairs pairs;
};

inline std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        line.push_back(c);
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

inline bool White(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The name of a header line; false when the line is none.
inline bool HeaderName(const std::string &line, std::string *pName)
{
    size_t end = line.size();
    while (end > 0 && White(line[end - 1])) {
        --end;
    }
    if (end < 2 || line[0] != '[' || line[end - 1] != ']') {
        return false;
    }
    *pName = line.substr(1, end - 2);
    return true;
}

inline std::string Trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.erase(0, 1);
    }
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = text.substr(1, text.size() - 2);
    }
    return text;
}

inline std::string CString(const std::string &text)
{
    return text.substr(0, text.find('\0'));
}

// Every section of the text in file order.
inline std::vector<Section> Read(std::string_view text)
{
    std::vector<Section> sections;
    bool inBody = false;
    for (const std::string &line : Lines(text)) {
        std::string name;
        if (HeaderName(line, &name)) {
            sections.push_back({name, {}});
            inBody = true;
            continue;
        }
        if (line[0] == '[') {
            inBody = false;
        }
        if (!inBody) {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = Trimmed(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        if (!value.empty() && value.back() == '\n') {
            value.pop_back();
        }
        value = Trimmed(value);
        if (!key.empty()) {
            sections.back().pairs.emplace_back(CString(key), CString(value));
        }
    }
    return sections;
}

inline std::vector<std::string> Names(std::string_view text)
{
    std::vector<std::string> names;
    for (const Section &s : Read(text)) {
        names.push_back(s.name);
    }
    return names;
}

// The sections of that name, numbered from 0 in file order.
inline std::vector<size_t> Named(std::string_view text, std::string_view name)
{
    std::vector<size_t> found;
    const std::vector<std::string> names = Names(text);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            found.push_back(i);
        }
    }
    return found;
}

// The pairs of the first section of that name (none when there is none).
inline Pairs Lookup(std::string_view text, std::string_view name)
{
    for (const Section &s : Read(text)) {
        if (s.name == name) {
            return s.pairs;
        }
    }
    return {};
}

// A section as the writers make it: its header, then for each pair in the
// order given a line of the format as printf fills it.
inline std::string SectionText(const std::string &name, const Pairs &pairs, const char *format = "%s=%s\n")
{
    std::string text = "[" + name + "]\n";
    for (const auto &[key, value] : pairs) {
        const int size = std::snprintf(nullptr, 0, format, key.c_str(), value.c_str());
        std::string line(static_cast<size_t>(size) + 1, '\0');
        std::snprintf(line.data(), line.size(), format, key.c_str(), value.c_str());
        line.pop_back();
        text += line;
    }
    return text;
}

// The text rewritten line by line with every section of the name replaced:
// its header gives way to the new section's text, its body's comment lines
// (';' or '#' first) follow it, the rest of its body goes; a line that
// begins with '[' ends the body, and every line outside is copied. 1 when a
// header matched, else 0 (the text as it was).
inline int Replace(std::string *pText, const std::string &name, const std::string &section)
{
    std::string out;
    int matched = 0;
    bool replacing = false;
    for (const std::string &line : Lines(*pText)) {
        std::string header;
        if (HeaderName(line, &header)) {
            replacing = header == name;
            if (replacing) {
                out += section;
                matched = 1;
                continue;
            }
        } else if (line[0] == '[') {
            replacing = false;
        } else if (replacing && line[0] != '#' && line[0] != ';') {
            continue;
        }
        out += line;
    }
    *pText = out;
    return matched;
}

// The section added at the end as the writers add it: 0 when the text has
// a section of the name already; else a line break first when the text is
// empty or its last line lacks one, then the section's text. 1.
inline int Add(std::string *pText, const std::string &name, const std::string &section)
{
    for (const std::string &held : Names(*pText)) {
        if (held == name) {
            return 0;
        }
    }
    if (pText->empty() || pText->back() != '\n') {
        *pText += "\n";
    }
    *pText += section;
    return 1;
}

} // namespace sectionoracle
