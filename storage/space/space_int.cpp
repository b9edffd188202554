// Decimal values and the attribute text of the space map, shared by the
// space functions.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "space_int_xml.h"

namespace storage::internal {

bool SpaceParseInt(std::string_view text, int *pValue)
{
    const std::string s(text);
    // strtol would skip leading blanks and take a '+', so the first character is tested here: " 7"
    // and "+7" are refused. A lone "-" gets past this test but converts nothing, and the check on
    // end refuses it.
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
    // Only a digit may come first, since strtoull accepts a minus sign and wraps the value: "-1"
    // would come out as the largest number.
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
    // A null attribute gives an empty text, and children that are not text nodes are passed over.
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
    // "/dev/md127" gives 127; "/dev/md2p1" fails on its trailing text and "/dev/md-1" on the sign
    // test. *pN may already be written when the sign test fails, so use it only after true.
    return path.rfind(kPrefix, 0) == 0 && SpaceParseInt(path.substr(kPrefix.size()), pN) && *pN >= 0;
}

} // namespace storage::internal

namespace storage::internal {

int FreeNamesAppend(const char *szPattern, int first, int count, int cbName,
                    const std::function<bool(const char *)> &isTaken, VLIBC_SZ_LIST **ppList)
{
    std::string name(static_cast<std::size_t>(cbName), '\0');
    // The counter is wider than int so that it can step past INT_MAX and be caught, where an int
    // would overflow. With first 1, count 2 and number 2 taken, the names get 1 and 3.
    for (long long n = first; count > 0; ++n) {
        if (n > INT_MAX) {
            // The numbers ran out before enough names were free.
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            return -1;
        }
        if (!vlibc::FormatInto(name.data(), cbName, szPattern, static_cast<int>(n))) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        if (isTaken(name.c_str())) {
            continue;
        }
        // Names pushed before a later failure stay in *ppList; the caller still has them to free
        // after -1.
        if (VLIBCSzListPush(ppList, name.c_str()) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        --count;
    }
    return 0;
}

bool MetaReuseIdsGet(std::set<std::string> *pTaken)
{
    SPACE_META *pList = nullptr;
    if (VEXASpaceMetaEnum(nullptr, &pList) < 0) {
        return false;
    }
    const vlibc::Owned<SPACE_META, VEXASpaceMetaFree> owner(pList);
    for (const SPACE_META *pMeta = pList; pMeta; pMeta = pMeta->pNext) {
        pTaken->insert(pMeta->reuseSpaceId);
    }
    return true;
}

} // namespace storage::internal

namespace storage::internal {

int SpaceFolderMake(const char *szPath, mode_t mode)
{
    if (mkdir(szPath, mode) != 0) {
        if (errno != EEXIST) {
            return -1;
        }
        // EEXIST also comes back for a plain file, so the type is checked. stat follows links, so
        // a link to a folder passes. A folder already there keeps its mode.
        struct stat st {};
        if (stat(szPath, &st) != 0) {
            return -1;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        return 0;
    }
    // mkdir applies the umask; the folder gets the mode it is meant to have.
    return chmod(szPath, mode);
}

} // namespace storage::internal
