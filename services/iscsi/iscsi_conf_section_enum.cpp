// The section names of an iSCSI configuration file.
#include "vexa/iscsi.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

constexpr int kListBytes = 1024;

} // namespace

// Hands the caller a new list, which the caller then owns, and returns the number of sections.
int VLIBIscsiConfSectionEnum(const char *szFile, VLIBC_SZ_LIST **ppList)
{
    if (!szFile || !ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBCFileIsRegFile(szFile) != 1) {
        // Here *ppList is not set, unlike a file with no sections, which also gives 0 but comes
        // with a list. Callers should set the pointer to null beforehand.
        return 0;
    }
    vlibc::OwnedList names(VLIBCSzListAlloc(kListBytes));
    if (!names) {
        VLIBC_LOG("Failed to VLIBCSzListAlloc, errno=0X%X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int count = VLIBCFileEnumSection(szFile, names.ptr());
    if (count < 0) {
        VLIBC_LOG("Failed to VLIBCFileEnumSection %s, errno=0X%X", szFile, static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    *ppList = names.release();
    return count;
}
