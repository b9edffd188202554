// The working copy of a path and the short names of flat streams.
#include "ea_int.h"

#include <string_view>

namespace shares::internal {

namespace {

// The character that tells apart two names cut to the same first bytes,
// chosen by the bytes cut off. Stored stream names were made with this
// table, so it must not change.
constexpr std::string_view kTagTable = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
static_assert(kTagTable.size() == 60);

// The extension kept at the end of a cut name lies within its last bytes.
constexpr std::size_t kExtensionWindow = 6;

} // namespace

std::string EaPathCopy(const char *szPath)
{
    std::string copy(szPath);
    if (!copy.empty() && copy.back() == '/') {
        copy.pop_back();
    }
    return copy;
}

std::string EaShortName(const std::string &name)
{
    constexpr std::size_t kMax = VEXA_EA_SHORT_NAME_MAX;
    if (name.size() <= kMax) {
        return name;
    }
    long sum = 0;
    for (std::size_t i = kMax - 1; i < name.size(); ++i) {
        sum += static_cast<signed char>(name[i]);
    }
    long index = sum % static_cast<long>(kTagTable.size());
    if (index < 0) {
        index += static_cast<long>(kTagTable.size());
    }
    const char tag = kTagTable[static_cast<std::size_t>(index)];
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= name.size() - kExtensionWindow) {
        const std::size_t ext = name.size() - dot;
        return name.substr(0, kMax - 1 - ext) + tag + name.substr(dot);
    }
    return name.substr(0, kMax - 1) + tag;
}

} // namespace shares::internal
