// Whether a share folder holds a path.
#include <string_view>

#include "share_int.h"

namespace shares::internal {

int ShareAttrPathMatch(const char *szSharePath, const char *szAttrPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szSharePath, 0);
    VLIBC_CHECK_ARG(((void *)0) != szAttrPath, 0);
    const std::string_view share(szSharePath);
    const std::string_view attr(szAttrPath);
    // An external disk's "@sharebin" folder and the disk's own root are
    // different places even where one path is a prefix of the other.
    const bool bShareInBin = share.find(kShareBinName) != std::string_view::npos;
    const bool bAttrInBin = attr.find(kShareBinName) != std::string_view::npos;
    if (bShareInBin != bAttrInBin) {
        return 0;
    }
    if (!attr.starts_with(share)) {
        return 0;
    }
    return attr.size() == share.size() || attr[share.size()] == '/' ? 1 : 0;
}

} // namespace shares::internal
