// Decimal values and the attribute text of the space map, shared by the
// space functions.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "space_int_xml.h"

namespace storage::internal {

bool SpaceParseInt(std::string_view text, int *pValue)
{
    const std::string s(text);
    if (s.empty() || (s[0] != '-' && (s[0] < '0' || s[0] > '9'))) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    *pValue = static_cast<int>(v);
    return true;
}

bool SpaceParseU64(std::string_view text, uint64_t *pValue)
{
    const std::string s(text);
    if (s.empty() || s[0] < '0' || s[0] > '9') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *pValue = v;
    return true;
}

std::string SpaceMapAttrText(const xmlAttr *pAttr)
{
    std::string text;
    for (const xmlNode *pChild = pAttr ? pAttr->children : nullptr; pChild; pChild = pChild->next) {
        if (pChild->type == XML_TEXT_NODE && pChild->content) {
            text += reinterpret_cast<const char *>(pChild->content);
        }
    }
    return text;
}

bool SpaceMapIsElement(const xmlNode *pNode, const char *szName)
{
    return pNode && pNode->type == XML_ELEMENT_NODE &&
           xmlStrcmp(pNode->name, reinterpret_cast<const xmlChar *>(szName)) == 0;
}

} // namespace storage::internal

namespace storage::internal {

bool SpaceMdNumber(const char *szPath, int *pN)
{
    constexpr std::string_view kPrefix = "/dev/md";
    const std::string_view path = szPath ? szPath : "";
    return path.rfind(kPrefix, 0) == 0 && SpaceParseInt(path.substr(kPrefix.size()), pN) && *pN >= 0;
}

} // namespace storage::internal
