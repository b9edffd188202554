// Keeps an upstart job from starting at boot: an override file that says
// "manual". An override file already there is left as it is, whatever it
// holds: someone put it there on purpose.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "servicectl_int.h"
#include "vlibc/log.h"
#include "vlibc/rewrite.h"

using namespace services::internal;

namespace {

constexpr mode_t kOverrideMode = 0644;

} // namespace

int VLIBServicectlJobDisable(const char *szJob)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    const std::string path = ServicectlOverridePath(szJob);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        return 0;
    }
    // Upstart reads the file whole or not at all: it is written beside its
    // place and renamed there.
    vlibc::Rewrite rewrite;
    if (rewrite.BeginNew(path.c_str(), kOverrideMode, geteuid(), getegid(), VLIBC_HERE) != 0) {
        return -1;
    }
    if (fputs("manual\n", rewrite.Out()) < 0) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return rewrite.Commit(VLIBC_HERE);
}
