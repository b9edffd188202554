// The folder in which the shares of a volume live.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "share_int.h"
#include "vexa/volume.h"
#include "vlibc/conf.h"

namespace {

// "@sharebin" holds the share folders of an external disk on a model
// without internal disks. Root alone makes and removes share folders in it;
// every user's file services only pass through it to the folder of a share
// they know by path, so it gets search permission for all and nothing more:
// a local user can neither plant an entry under a name a share will take
// nor list the names of hidden shares. The mode is set on the folder just
// made (the process's mask must not narrow it); disks whose file system
// keeps no modes ignore it.
constexpr mode_t kShareBinMode = 0711;

bool MakeShareBin(const char *szPath)
{
    if (mkdir(szPath, kShareBinMode) != 0) {
        return false;
    }
    const vlibc::UniqueFd dir(open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir || fchmod(dir.get(), kShareBinMode) != 0) {
        VLIBC_LOG_DEBUG("chmod(%s, 0%o) failed. errno=%d/%m", szPath, static_cast<unsigned>(kShareBinMode), errno);
    }
    return true;
}

} // namespace

int VEXAShareBinPathGet(const char *szSharePath, char *szBinPath, int cbBinPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szSharePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBinPath, -1);
    VLIBC_CHECK_ARG(1 <= cbBinPath, -1);
    VOL_PATH_INFO info;
    if (VEXAVolumeRootPathParse(szSharePath, &info) != 0) {
        VLIBC_LOG("Fail to parse volume path of [%s]", szSharePath);
        VLIBC_ERR(VEXA_ERR_SHARE_PATH_ERROR);
        return -1;
    }
    if (VEXAShareCheckFolderState(info.root) != 1) {
        VLIBC_ERR(VEXA_ERR_SHARE_VOLUME_MISSING);
        return -1;
    }
    const bool bExternal = info.kind == VOL_PATH_KIND_USB || info.kind == VOL_PATH_KIND_SATA;
    if (!bExternal || VLIBCConfMaxdisksGet() > 0) {
        return shares::internal::CopyText(szBinPath, cbBinPath, info.root) ? 0 : -1;
    }
    char bin[sizeof(info.root) + sizeof(shares::internal::kShareBinName)];
    std::snprintf(bin, sizeof(bin), "%s/%s", info.root, shares::internal::kShareBinName);
    if (!shares::internal::CopyText(szBinPath, cbBinPath, bin)) {
        return -1;
    }
    // A folder whose state cannot be read is taken as present.
    if (VEXAShareCheckFolderState(bin) == 0 && !MakeShareBin(bin)) {
        VLIBC_LOG("Failed to mkdir, path=%s\n", bin);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        szBinPath[0] = '\0';
        return -1;
    }
    return 0;
}
