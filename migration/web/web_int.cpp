/*
 * Two edits of a configuration text held in memory, each one forward scan that reports whether
 * anything changed, so a repeated edit can be told from a first one.
 */
#include "web_int.h"

namespace migration::internal {

bool AddRewriteInherit(std::string &text)
{
    constexpr std::string_view kEngine = "RewriteEngine on";
    constexpr std::string_view kInherit = "\nRewriteOptions Inherit";
    bool changed = false;
    for (size_t at = text.find(kEngine); at != std::string::npos; at = text.find(kEngine, at)) {
        at += kEngine.size();
        if (std::string_view(text).substr(at, kInherit.size()) != kInherit) {
            text.insert(at, kInherit);
            changed = true;
        }
        // Steps past the inherit line, found or just inserted, so the next search starts behind
        // it.
        at += kInherit.size();
    }
    return changed;
}

bool RemoveAll(std::string &text, std::string_view pattern)
{
    bool changed = false;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
        text.erase(at, pattern.size());
        changed = true;
    }
    return changed;
}

} // namespace migration::internal
