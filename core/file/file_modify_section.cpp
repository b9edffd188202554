/*
 * Rewrites a file with one section replaced or removed. VLIBCFileModifySection checks the
 * arguments and passes them to ModifySection, which reads the file into a SectionFile, changes it
 * in memory and writes it out through a Rewrite. The result is 1 when done, 0 when the section was
 * not found and -1 or another negative value on an error.
 */
#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewSection,
                                      const VLIBC_SZ_HASH *pHash, int flags, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) == szNewSection || SectionNameIsStorable(szNewSection), -1);
    const bool write = flags & VLIBC_FILE_SECTION_WRITE;
    // A removal skips these checks, so it accepts any section name; the new name is checked above
    // in both cases.
    if (write) {
        VLIBC_CHECK_ARG(SectionNameIsStorable(szSection), -1);
        VLIBC_CHECK_ARG(((void *)0) == pHash || HashIsStorable(pHash), -1);
        VLIBC_CHECK_ARG(((void *)0) == pHash || HashKeysAreStorable(pHash), -1);
    }

    return ModifySection(szFile, szSection, szNewSection, pHash, flags, szFormat);
}

int core::internal::ModifySection(const char *szFile, const char *szSection, const char *szNewSection,
                                  const VLIBC_SZ_HASH *pHash, int flags, const char *szFormat)
{
    const bool write = flags & VLIBC_FILE_SECTION_WRITE;
    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    Rewrite rw;
    if (rw.Begin(szFile, in.get(), VLIBC_HERE) != 0) {
        return -1;
    }
    vlibc::SectionFile file;
    if (file.Read(in.get()) != 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    const int ret = write ? file.Set(szSection, szNewSection, pHash, szFormat) : file.Remove(szSection);
    // Leaving before Commit means the changed content is not put in place.
    if (ret < 0) {
        return ret;
    }
    file.Write(rw.Out());
    if (rw.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    // Tested only after the commit: a 0 from Set or Remove still has the file written out and
    // committed before not found is reported.
    if (ret == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    return 1;
}
