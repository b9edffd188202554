// The extended stat: the kernel's record of a path or descriptor with the
// file's creation time. A file system that keeps no creation time reports 0;
// the earliest time the file is known by then stands in for it.
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

bool Earlier(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The kernel call and, when the creation time was asked and is unset, the
// synthesized one; a second call for the other times keeps the caseless
// lookup of the first.
int StatWithCrtime(int kind, const char *path, int fd, unsigned int flags, VEXASTAT *pSt)
{
    if (PlatformXstat(kind, path, fd, flags, pSt) != 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    if (!(flags & VEXAST_CRTIME) || !VLIBCFileTimeIsUnset(pSt->st_crtime.tv_sec)) {
        return 0;
    }
    if (flags & VEXAST_BASIC_STATS) {
        VLIBCFileCrtimeSynthesize(&pSt->st_crtime, pSt);
        return 0;
    }
    VEXASTAT scratch;
    unsigned int again = VEXAST_BASIC_STATS | (flags & VEXAST_IS_CASELESS);
    if (PlatformXstat(kind, path, fd, again, &scratch) != 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    VLIBCFileCrtimeSynthesize(&pSt->st_crtime, &scratch);
    return 0;
}

} // namespace

extern "C" int VLIBCFileTimeIsUnset(time_t sec)
{
    return sec == 0 || sec == -1 ? 1 : 0;
}

extern "C" struct timespec *VLIBCFileCrtimeSynthesize(struct timespec *pTimeSpec, const VEXASTAT *pSt)
{
    VLIBC_CHECK_ARG(NULL != pTimeSpec, nullptr);
    VLIBC_CHECK_ARG(NULL != pSt, nullptr);
    const struct timespec &a = pSt->st.st_atim, &m = pSt->st.st_mtim, &c = pSt->st.st_ctim;
    struct timespec earliest = a;
    if (Earlier(m, earliest))
        earliest = m;
    if (Earlier(c, earliest))
        earliest = c;
    if (VLIBCFileTimeIsUnset(earliest.tv_sec)) {
        earliest = Earlier(c, m) ? c : m;
    }
    *pTimeSpec = earliest;
    return pTimeSpec;
}

extern "C" int VLIBCFileStat(const char *szFilePath, unsigned int flags, VEXASTAT *pSt)
{
    VLIBC_CHECK_ARG(((void *)0) != szFilePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSt, -1);
    VLIBC_CHECK_ARG(!(flags & VEXAST_IS_CASELESS), -1);
    return StatWithCrtime(PLATFORM_XSTAT_PATH, szFilePath, -1, flags, pSt);
}

extern "C" int VLIBCFileStatCaseless(const char *szFilePath, unsigned int flags, VEXASTAT *pSt)
{
    VLIBC_CHECK_ARG(((void *)0) != szFilePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSt, -1);
    return StatWithCrtime(PLATFORM_XSTAT_PATH, szFilePath, -1, flags | VEXAST_IS_CASELESS, pSt);
}

extern "C" int VLIBCFileLstat(const char *szFilePath, unsigned int flags, VEXASTAT *pSt)
{
    VLIBC_CHECK_ARG(((void *)0) != szFilePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSt, -1);
    VLIBC_CHECK_ARG(!(flags & VEXAST_IS_CASELESS), -1);
    return StatWithCrtime(PLATFORM_XSTAT_LINK, szFilePath, -1, flags, pSt);
}

extern "C" int VLIBCFileLstatCaseless(const char *szFilePath, unsigned int flags, VEXASTAT *pSt)
{
    VLIBC_CHECK_ARG(((void *)0) != szFilePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSt, -1);
    return StatWithCrtime(PLATFORM_XSTAT_LINK, szFilePath, -1, flags | VEXAST_IS_CASELESS, pSt);
}

extern "C" int VLIBCFileFstat(int fd, unsigned int flags, VEXASTAT *pSt)
{
    VLIBC_CHECK_ARG(0 <= fd, -1);
    VLIBC_CHECK_ARG(NULL != pSt, -1);
    // A descriptor has no path to look up.
    VLIBC_CHECK_ARG_CODE(!(flags & VEXAST_IS_CASELESS), VLIBC_ERR_NOT_SUPPORTED, -1);
    return StatWithCrtime(PLATFORM_XSTAT_FD, nullptr, fd, flags, pSt);
}

extern "C" int VLIBCFileCrtimeGet(const char *szFilePath, const VEXASTAT *pSt, int caseless, struct timespec *pTimeSpec)
{
    VLIBC_CHECK_ARG(((void *)0) != szFilePath, -1);
    VLIBC_CHECK_ARG(NULL != pTimeSpec, -1);
    unsigned int flags = VEXAST_CRTIME;
    if (!pSt) {
        flags |= VEXAST_BASIC_STATS;
    }
    if (caseless == 1) {
        flags |= VEXAST_IS_CASELESS;
    }
    VEXASTAT scratch;
    if (PlatformXstat(PLATFORM_XSTAT_PATH, szFilePath, -1, flags, &scratch) != 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    if (!VLIBCFileTimeIsUnset(scratch.st_crtime.tv_sec)) {
        *pTimeSpec = scratch.st_crtime;
        return 0;
    }
    VLIBCFileCrtimeSynthesize(pTimeSpec, pSt ? pSt : &scratch);
    return 0;
}
