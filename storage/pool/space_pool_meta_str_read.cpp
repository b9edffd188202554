// The field readers and writers of the pool meta store: 1024-byte texts and
// big-endian 32-bit integers, the same fields as the per-disk block's.
#include "vexa/pool.h"
#include "vexa/sblock.h"
#include "vlibc/log.h"

namespace {

// From version 2 on the block's integers are plainly big-endian, as the
// store's are.
constexpr int kBigEndianOnly = 2;

} // namespace

int VEXASpacePoolMetaStrRead(int fd, char *szBuf)
{
    return VEXASpaceBlockStrRead(fd, szBuf, POOL_META_FIELD_SIZE);
}

int VEXASpacePoolMetaStrWrite(int fd, const char *szText)
{
    return VEXASpaceBlockStrWrite(fd, szText, POOL_META_FIELD_SIZE);
}

int VEXASpacePoolMetaIntRead(int fd, uint32_t *pValue)
{
    VLIBC_CHECK_ARG(((void *)0) != pValue, -1);
    int value = 0;
    const int ret = VEXASpaceBlockIntRead(fd, kBigEndianOnly, &value);
    *pValue = static_cast<uint32_t>(value);
    return ret;
}

int VEXASpacePoolMetaIntWrite(int fd, uint32_t value)
{
    return VEXASpaceBlockIntWrite(fd, static_cast<int>(value));
}
