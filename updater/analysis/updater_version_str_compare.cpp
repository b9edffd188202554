// Comparing dotted version texts such as "4.3.rc" or "2.beta".
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updt/analysis.h"

namespace {

// A component's value: its decimal number; pre-release names rank below 0.
int ComponentValue(std::string_view component)
{
    const std::string text(component);
    const long number = std::strtol(text.c_str(), nullptr, 10);
    const int value = static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
    if (value != 0) {
        return value;
    }
    static const struct {
        const char *name;
        int value;
    } kPreRelease[] = {{"alpha", -30}, {"beta", -20}, {"rc", -10}};
    for (const auto &p : kPreRelease) {
        if (strcasecmp(text.c_str(), p.name) == 0) {
            return p.value;
        }
    }
    return 0;
}

// Takes the next component off the front of the text.
std::string_view NextComponent(std::string_view &rest)
{
    const std::size_t dot = rest.find('.');
    const std::string_view component = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return component;
}

} // namespace

int UPDTVersionStrCompare(const char *szA, const char *szB)
{
    if (!szA || !szB) {
        return 0;
    }
    std::string_view a(szA);
    std::string_view b(szB);
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    }
    for (;;) {
        const bool moreA = !a.empty();
        const bool moreB = !b.empty();
        if (!moreA && !moreB) {
            return 0;
        }
        if (moreA != moreB) {
            // A text with further components is later, unless the next one
            // names a pre-release: "4.3.1" follows "4.3", "4.3.rc" precedes it.
            std::string_view tail = moreA ? a : b;
            const int later = ComponentValue(NextComponent(tail)) < 0 ? -1 : 1;
            return moreA ? later : -later;
        }
        const int va = ComponentValue(NextComponent(a));
        const int vb = ComponentValue(NextComponent(b));
        if (va != vb) {
            return va > vb ? 1 : -1;
        }
    }
}
