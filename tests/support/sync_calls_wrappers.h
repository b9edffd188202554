// The C library's fsync, fdatasync, syncfs and rename replaced for the test
// program, so that a SyncCalls (sync_calls.h) sees the calls the program
// itself makes: include in ONE source file of a test program.
#pragma once

#include "sync_calls.h"

extern "C" int fsync(int fd)
{
    vexasim::synccalls::Note('F', vexasim::synccalls::FdPath(fd));
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    vexasim::synccalls::Note('F', vexasim::synccalls::FdPath(fd));
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

extern "C" int syncfs(int fd) noexcept
{
    vexasim::synccalls::Note('S', vexasim::synccalls::FdPath(fd));
    return static_cast<int>(syscall(SYS_syncfs, fd));
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    vexasim::synccalls::Note('R', from ? from : "", to ? to : "");
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}
