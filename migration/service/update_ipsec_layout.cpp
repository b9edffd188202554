// The IPsec tools move from "/usr/local" to their places in the new
// layout; where the new place is filled already, the old copy goes.
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/file_copy.h"
#include "vlibc/folder_tree.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"

namespace {

bool IsDir(const char *szPath)
{
    return VLIBCFileCheckDir(szPath) == 1;
}

// The new place kept when it is there, else the old one moved into it:
// true when mv ran.
bool MoveDir(const char *szOld, const char *szNew)
{
    if (IsDir(szNew)) {
        vlibc::RemoveTree(szOld, VLIBC_HERE);
    } else if (IsDir(szOld)) {
        // The step runs /bin/mv itself, as the package scripts do.
        VLIBCExec("/bin/mv", szOld, szNew, nullptr, nullptr);
        return true;
    }
    return false;
}

} // namespace

int UpdateIpsecLayout(void)
{
    if (VLIBCFileIsRegFile("/usr/sbin/ipsec") == 1) {
        vlibc::RemoveTree("/usr/local/sbin/ipsec", VLIBC_HERE);
    } else if (VLIBCFileIsRegFile("/usr/local/sbin/ipsec") == 1) {
        vlibc::MoveFile("/usr/local/sbin/ipsec", "/usr/sbin/ipsec", VLIBC_HERE);
    }
    if (!IsDir("/usr/vexa/ipsec")) {
        vlibc::MakeDirs("/usr/vexa/ipsec", VLIBC_HERE);
    }
    const bool movedLib = MoveDir("/usr/local/lib/ipsec", "/usr/vexa/ipsec/lib");
    const bool movedLibexec = MoveDir("/usr/local/libexec/ipsec", "/usr/vexa/ipsec/libexec");
    // What mv moved is on the disk in its new place before a later run,
    // finding it there, removes an old copy.
    if (movedLib || movedLibexec) {
        vlibc::SyncFileSystemOf("/usr/vexa/ipsec");
    }
    return 0;
}
