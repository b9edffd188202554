// The appliance kernel's extended stat: the basic stat record of a path or a
// descriptor, the file's creation time, and a case-insensitive lookup of the
// path. One function stands for the kernel's three calls.
#pragma once

#include <sys/stat.h>
#include <time.h>

extern "C" {

// The record the kernel fills: the basic stat fields, then the creation time,
// then three words this system leaves alone.
typedef struct _tag_VEXASTAT {
    struct stat st;
    struct timespec st_crtime;
    unsigned int st_spare[3];
} VEXASTAT;

// Request flags.
enum : unsigned int {
    VEXAST_BASIC_STATS = 0x1,        // fill `st`
    VEXAST_CRTIME = 0x8,             // fill `st_crtime` (0 when the file system keeps none)
    VEXAST_IS_CASELESS = 0x10000000, // look the path up without regard to case
};

// What to examine.
enum PlatformXstatKind {
    PLATFORM_XSTAT_PATH = 0, // a path, following a final link
    PLATFORM_XSTAT_FD = 1,   // an open descriptor (no caseless lookup)
    PLATFORM_XSTAT_LINK = 2, // a path, not following a final link
};

// Fills *pSt (zeroed first; only the asked parts are filled). 0, or -1 with
// errno set (ENOENT when no entry matches, also without regard to case;
// EINVAL for a caseless descriptor request).
int PlatformXstat(int kind, const char *szPath, int fd, unsigned int flags, VEXASTAT *pSt);

// A test may stand a function of its own in for the kernel, for example to
// report a creation time of 0 or a failure. Returns the function that was in
// use (the built-in one when no hook was set), so that a hook can call it;
// NULL restores the built-in one.
typedef int (*PlatformXstatFn)(int kind, const char *szPath, int fd, unsigned int flags, VEXASTAT *pSt);
PlatformXstatFn PlatformXstatHookSet(PlatformXstatFn hook);
}
