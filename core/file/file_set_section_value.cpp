#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                        const char *szValue, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(NULL != szFormat, -1);
    VLIBC_CHECK_ARG(KeyIsStorable(szKey), -1);
    VLIBC_CHECK_ARG(TextIsStorable(szValue), -1);

    // No section is made for one value: an absent or empty one is an error.
    vlibc::OwnedHash hash;
    if (ReadSection(szFile, szSection, hash, VLIBC_HERE) < 0) {
        return -1;
    }
    if (VLIBCSzHashSetValue(hash.ptr(), szKey, szValue) < 0) {
        return -1;
    }
    // The other pairs are written back as they were read: each came off one
    // line of the section and reads back as it stood, a carriage return
    // inside it included (it ends no line), so they are not checked as a
    // caller's new text is.
    return ModifySection(szFile, szSection, nullptr, hash.get(), VLIBC_FILE_SECTION_WRITE, szFormat) >= 1 ? 0 : -1;
}
