// For fuzz targets whose parser reads the appliance's fixed paths
// ("/proc/mounts", "/tmp/cksum.tmp", "/dev/mtd5"), or whose writer renames a
// new file over its input and so needs a folder in memory (the appliance's
// file system is): one simulated appliance (tests/support), entered once for
// the whole process from LLVMFuzzerInitialize and never left, so that no
// input reaches this machine's own files.
//
// The fuzzing engine keeps naming its corpus and crash files relative to the
// folder it was started in, so that folder stays the working folder after
// entering (the appliance's files are named absolutely). Give the engine
// relative paths only; an absolute one would name a path of the appliance.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "vexasim.h"

namespace fuzz {

inline vexasim::Appliance &EnterAppliance()
{
    static vexasim::Appliance *const app = [] {
        const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Never destroyed: leaving would run at exit, after the engine has
        // reported, and a crash report must not wait for it.
        auto *entered = new vexasim::Appliance();
        if (cwd < 0 || fchdir(cwd) != 0) {
            std::abort();
        }
        close(cwd);
        return entered;
    }();
    return *app;
}

// The captured system log grows with every line the code logs; a long run
// drops it after each input.
inline void ForgetLog()
{
    EnterAppliance().ClearLog();
}

// ForgetLog after every few thousand inputs: dropping the log waits for its
// reader, a round trip that would cost a target whose parse runs in process
// more than the parse itself.
inline void ForgetLogNowAndThen()
{
    static unsigned inputs = 0;
    if (++inputs % 4096 == 0) {
        ForgetLog();
    }
}

} // namespace fuzz
