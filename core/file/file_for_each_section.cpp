// Every section of a file read in one pass (vlibc/section.h).
#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace vlibc {

// Loads the file before the first call of fn, so a load failure returns -1 with fn never called. A
// false from fn ends the walk early but still returns 0.
int ForEachSection(const char *szFile,
                   const std::function<bool(const char *szSection, const VLIBC_SZ_HASH *pPairs)> &fn)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    SectionFile file;
    if (file.Load(szFile, VLIBC_HERE) != 0) {
        return -1;
    }
    vlibc::OwnedHash pairs(VLIBCSzHashAlloc(1024));
    if (!pairs) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (size_t i = 0; i < file.Count(); ++i) {
        // One hash serves all sections: without the reset, keys of earlier ones would remain. So
        // fn may rely on pPairs only during its call.
        VLIBCSzHashReset(pairs.get());
        if (!file.VisitPairs(i, [&](std::string_view key, std::string_view value) {
                return HashSetValue(pairs.ptr(), key, value) >= 0;
            })) {
            return -1;
        }
        if (!fn(file.Name(i).c_str(), pairs.get())) {
            return 0;
        }
    }
    return 0;
}

} // namespace vlibc
