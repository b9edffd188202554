// What the record-database functions share.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vlibc/bdb.h"
#include "vlibc/log.h"

// The key of the database's own sync time: its 15 characters, no NUL.
inline constexpr char kBdbConfSyncTimeKey[] = "#VEXA@SYNC@TIME";
inline constexpr size_t kBdbConfSyncTimeKeyLen = sizeof(kBdbConfSyncTimeKey) - 1;
// Stored times are 4 bytes, little-endian signed 32.
inline constexpr size_t kBdbTimeLen = 4;

// Owns a heap block of the family's (a scrambled value, a packed list).
struct VLIBCBdbFreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

inline bool VLIBCBdbKeyIsHidden(const void *pKey, size_t cbKey)
{
    return cbKey > 0 && static_cast<const char *>(pKey)[0] == '#';
}

// The error code of a failed library call: EIO, EINTR and (where the call
// can run out of room) ENOSPC have their own codes, anything else `other`.
inline int VLIBCBdbErrnoCode(int err, bool fNoSpace, int other)
{
    switch (err) {
    case EIO:
        return 0x6C00;
    case EINTR:
        return 0xA700;
    case ENOSPC:
        return fNoSpace ? 0x2900 : other;
    default:
        return other;
    }
}

// A failed call of the library handle, at the caller's file and line: logs
// "errno=N/text, db-><call> failed.", records its code and gives -1.
#define VLIBC_BDB_CALL_FAILED(call, fNoSpace, other)                                 \
    ([](int err_) {                                                                  \
        errno = err_;                                                                \
        VLIBC_LOG("errno=%d/%m, db->" call " failed.", err_);                        \
        VLIBC_ERR(VLIBCBdbErrnoCode(err_, (fNoSpace), (other)));                     \
        return -1;                                                                   \
    }(errno))

// Fills a record descriptor; -1 with 0x0D00 for a missing descriptor.
int VLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData);

// Copies a record part into the growable buffer (through the value
// scrambler when fDecode); *pcbData receives its length. 0 or -1.
int VLIBCBdbDbtCopyout(void **ppData, size_t *pcbData, const DBT *pDbt, int fDecode);

// The value scrambler: iLen bytes from pSrc into *ppData, whose capacity is
// *pcbData (which then holds iLen). Tables are built on the first use and
// kept. 0 or -1.
int VLIBCBdbDbtEncode(const void *pSrc, size_t iLen, void **ppData, size_t *pcbData);

// The time as a stored 4-byte value.
inline void VLIBCBdbTimeBytes(time_t tTime, unsigned char out[kBdbTimeLen])
{
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(tTime));
    for (size_t i = 0; i < kBdbTimeLen; ++i) {
        out[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}
