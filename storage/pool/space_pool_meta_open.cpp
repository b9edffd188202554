// Opening and closing a pool meta store.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace {

// Opens the meta store in a VG's reserved-area LV, checks its header and hands out the table of
// operators for its version. The handle carries the descriptor, path and header that the operators
// share, so they may be called only between a successful open and the close.
constexpr POOL_META_OPERATOR kVersion1Ops = {
    PoolMetaV1Set, PoolMetaV1Get, PoolMetaV1KeyGet, PoolMetaV1Update, PoolMetaV1Delete, PoolMetaV1Enum,
};

// For failures after the descriptor is open: it is closed here, and the -1 keeps a later
// VEXASpacePoolMetaClose from closing it again.
int Fail(POOL_META_HANDLE *pHandle)
{
    close(pHandle->fd);
    pHandle->fd = -1;
    return -1;
}

} // namespace

int VEXASpacePoolMetaOpen(const char *szVgPath, int iFlags, POOL_META_HANDLE *pHandle, POOL_META_OPERATOR *pOps)
{
    VLIBC_CHECK_ARG(((void *)0) != szVgPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != pOps, -1);
    // Write-only is refused because the header has to be read whatever the caller means to do.
    VLIBC_CHECK_ARG(O_RDONLY == (iFlags & O_ACCMODE) || O_RDWR == (iFlags & O_ACCMODE), -1);

    // Set before the first step that can fail, so that closing the handle after such a failure
    // does nothing.
    pHandle->fd = -1;
    char path[257];
    if (!vlibc::FormatInto(path, sizeof(path), "%s/vexa_vg_reserved_area", szVgPath)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::strcpy(pHandle->path, path);
    pHandle->fd = open(path, iFlags | O_CLOEXEC);
    if (pHandle->fd < 0) {
        VLIBC_LOG("Failed to open path: %s, errno=%m", path);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    std::memset(&pHandle->header, 0, sizeof(pHandle->header));
    if (VEXASpacePoolMetaHeaderRead(pHandle->fd, &pHandle->header) != 0) {
        VLIBC_LOG("failed to ReadHeader of pool meta operators");
        return Fail(pHandle);
    }
    // The magic is checked before the version, which means nothing in a device that holds no
    // store.
    if (std::strcmp(pHandle->header.magic, storage::internal::kPoolMetaMagic) != 0) {
        VLIBC_LOG("bad magic number: %s", pHandle->header.magic);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return Fail(pHandle);
    }
    if (pHandle->header.version != POOL_META_VERSION) {
        VLIBC_LOG("failed to init pool meta operators, version: %u", pHandle->header.version);
        VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
        return Fail(pHandle);
    }
    *pOps = kVersion1Ops;
    return 0;
}

// Accepts null and a handle whose fd is already -1, so a second close has no effect.
void VEXASpacePoolMetaClose(POOL_META_HANDLE *pHandle)
{
    if (pHandle && pHandle->fd >= 0) {
        close(pHandle->fd);
        pHandle->fd = -1;
    }
}
