// Making the store folders, as root, with the mode and rights every file
// service needs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ea_int.h"
#include "vexa/fs.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace {

constexpr char kAclTool[] = "/usr/vexa/bin/vexaacltool";
constexpr char kFinderInfo[] = "com.apple.FinderInfo";

// The store is written by the file services on behalf of whichever user
// changes a file beside it (Samba's and AFP's stream modules, the
// thumbnail and index makers run as the connected user), so the folder
// itself must let every user create streams; the ACL tool then gives it
// the rights of the share it lies in.
constexpr mode_t kStoreMode = 0777;

// Finder information that hides the folder from Mac clients: the invisible
// flag of the Finder flags word.
constexpr std::size_t kFinderInfoSize = 32;
constexpr std::size_t kFinderFlagsByte = 8;
constexpr unsigned char kFinderInvisible = 0x40;

} // namespace

int EaMkdirWorker(const char *szEADirPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szEADirPath, -1);
    if (mkdir(szEADirPath, kStoreMode) != 0) {
        if (errno == EEXIST) {
            return 0;
        }
        VLIBC_ERR(VEXA_ERR_EA_EUID);
        return -1;
    }
    // A folder left without its mode, its rights or its Finder information
    // would count as made on the next call, which takes an existing folder
    // as done: whatever fails after the mkdir takes the folder away again,
    // so that the next call makes it whole.
    struct Made {
        const char *path;
        bool whole = false;
        ~Made()
        {
            if (!whole && rmdir(path) != 0) {
                VLIBC_LOG("Fail to remove the half made %s. %m", path);
            }
        }
    } made{szEADirPath};
    // mkdir's mode was narrowed by the process's mask; the mode is set on
    // the folder just made, never on what a link there would point to.
    const vlibc::UniqueFd dir(open(szEADirPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir || fchmod(dir.get(), kStoreMode) != 0) {
        VLIBC_ERR(VLIBC_ERR_EXEC);
        return -1;
    }
    // A tool that ran but failed has left the folder without its rights:
    // that is no made folder either.
    const int status = vlibc::RunTool({kAclTool, "-set-eadir-acl", szEADirPath});
    if (status != 0) {
        VLIBC_LOG("%s -set-eadir-acl %s failed, status=%d", kAclTool, szEADirPath, status);
        VLIBC_ERR(VLIBC_ERR_EXEC);
        return -1;
    }
    if (VEXAGetFSType(0, szEADirPath, 0) == FS_TYPE_HFSPLUS) {
        unsigned char info[kFinderInfoSize] = {};
        info[kFinderFlagsByte] = kFinderInvisible;
        if (VEXAEAXattrSet(szEADirPath, kFinderInfo, info, static_cast<int>(sizeof(info)), 0) != 0) {
            VLIBC_ERR(VLIBC_ERR_EXEC);
            return -1;
        }
    }
    made.whole = true;
    return 0;
}

int VEXAEAMkdir(int blParent, const char *szEADirPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szEADirPath, -1);
    const uid_t euid = geteuid();
    const bool switched = euid != 0;
    if (switched && seteuid(0) != 0) {
        VLIBC_ERR(VEXA_ERR_EA_EUID);
        return -1;
    }
    int rc = -1;
    std::string copy(szEADirPath);
    if (blParent) {
        const std::size_t slash = copy.rfind('/');
        if (slash == std::string::npos) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        } else if (EaMkdirWorker(copy.substr(0, slash).c_str()) == 0) {
            rc = EaMkdirWorker(copy.c_str());
        }
    } else {
        rc = EaMkdirWorker(copy.c_str());
    }
    if (switched && seteuid(euid) != 0) {
        VLIBC_LOG("Fail to seteuid() back. %m");
    }
    return rc == 0 ? 0 : -1;
}
