// What the doubles of the closed libraries share: their scripted answers and
// their call log, both plain files of the simulated appliance, read and
// written afresh at every call so that a test can change the script between
// two calls and the log holds every call in order.
//
// The answers are "key=value" lines ("VEXAHASpaceCreate.ret=-1"); the log
// has one line per call: the function's name and its arguments, separated
// by tabs. The doubles are loaded into the program under test, so they use
// nothing but the C library.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vexasim::closedlib {

inline constexpr const char *kDir = "/.vexasim/closedlib";

// The value of a key of the library's answer file, or `fallback`.
inline std::string Answer(const char *szLibrary, const std::string &key, const std::string &fallback)
{
    const std::string path = std::string(kDir) + "/" + szLibrary + ".answers";
    FILE *in = std::fopen(path.c_str(), "re");
    if (!in) {
        return fallback;
    }
    std::string value = fallback;
    char line[4096];
    while (std::fgets(line, sizeof(line), in)) {
        line[std::strcspn(line, "\n")] = '\0';
        const char *eq = std::strchr(line, '=');
        if (eq && key.compare(0, std::string::npos, line, static_cast<size_t>(eq - line)) == 0) {
            value = eq + 1;
        }
    }
    std::fclose(in);
    return value;
}

inline long long AnswerNumber(const char *szLibrary, const std::string &key, long long fallback)
{
    const std::string text = Answer(szLibrary, key, "");
    return text.empty() ? fallback : std::strtoll(text.c_str(), nullptr, 0);
}

inline unsigned long long AnswerUnsigned(const char *szLibrary, const std::string &key, unsigned long long fallback)
{
    const std::string text = Answer(szLibrary, key, "");
    return text.empty() ? fallback : std::strtoull(text.c_str(), nullptr, 0);
}

// Whether the answer file names the key at all.
inline bool Answered(const char *szLibrary, const std::string &key)
{
    return Answer(szLibrary, key, "\x01") != "\x01";
}

// Appends one call: the name and each argument, tab-separated.
inline void Log(const char *szLibrary, const std::string &line)
{
    const std::string path = std::string(kDir) + "/" + szLibrary + ".calls";
    FILE *out = std::fopen(path.c_str(), "ae");
    if (out) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}

// Formatted pieces of a log line.
__attribute__((format(printf, 1, 2))) inline std::string Text(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

inline const char *Shown(const char *sz)
{
    return sz ? sz : "(null)";
}

// Copies the scripted text into a caller's buffer as a library does: with
// its terminator when it fits, else only the first cb bytes.
inline void Fill(char *buf, int cb, const std::string &text)
{
    if (!buf || cb <= 0) {
        return;
    }
    const size_t n = std::min(text.size() + 1, static_cast<size_t>(cb));
    std::memcpy(buf, text.c_str(), n);
}

} // namespace vexasim::closedlib
