// The escaping of the fakes' call log: one record per line, fields split by
// tabs, so tabs, newlines and backslashes inside a field are escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexasim {

inline std::string EscapeField(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

inline std::string UnescapeField(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size()) {
            ++i;
            out += in[i] == 't' ? '\t' : in[i] == 'n' ? '\n' : in[i];
        } else {
            out += in[i];
        }
    }
    return out;
}

inline std::vector<std::string> SplitTabs(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(UnescapeField(line.substr(start, tab - start)));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The fake's settings folder for a program path: "/bin/mount" -> "%bin%mount".
inline std::string FakeKey(std::string_view path)
{
    std::string key(path);
    for (char &c : key) {
        if (c == '/') {
            c = '%';
        }
    }
    return key;
}

} // namespace vexasim
