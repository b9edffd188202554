// What the record-database functions share.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include <sys/stat.h>

#include "vlibc/bdb.h"
#include "vlibc/log.h"

namespace core::internal {

// The key of the database's own sync time: its 15 characters, no NUL.
inline constexpr char kConfSyncTimeKey[] = "#VEXA@SYNC@TIME";
inline constexpr size_t kConfSyncTimeKeyLen = sizeof(kConfSyncTimeKey) - 1;
// Stored times are 4 bytes, little-endian signed 32.
inline constexpr size_t kTimeLen = 4;

inline bool KeyIsHidden(const void *pKey, size_t cbKey)
{
    return cbKey > 0 && static_cast<const char *>(pKey)[0] == '#';
}

// The error code of a failed library call: EIO, EINTR and (where the call
// can run out of room) ENOSPC have their own codes, anything else `other`.
inline int ErrnoCode(int err, bool fNoSpace, int other)
{
    switch (err) {
    case EIO:
        return VLIBC_ERR_BDB_IO;
    case EINTR:
        return VLIBC_ERR_BDB_INTERRUPTED;
    case ENOSPC:
        return fNoSpace ? VLIBC_ERR_NO_SPACE : other;
    default:
        return other;
    }
}

// Removes the file at the path when it is still the one of `st` (not one
// that took its place meanwhile).
void RemoveIfStill(const char *szPath, const struct stat &st);

// The time as a stored 4-byte value.
inline void TimeBytes(time_t tTime, unsigned char out[kTimeLen])
{
    const auto v = static_cast<uint32_t>(static_cast<int32_t>(tTime));
    for (size_t i = 0; i < kTimeLen; ++i) {
        out[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

} // namespace core::internal

// A failed call of the library handle, at the caller's file and line: logs
// "errno=N/text, db-><call> failed.", records its code and gives -1.
#define BDB_CALL_FAILED(call, fNoSpace, other)                                                                         \
    ([](int err_) {                                                                                                    \
        errno = err_;                                                                                                  \
        VLIBC_LOG("errno=%d/%m, db->" call " failed.", err_);                                                          \
        VLIBC_ERR(core::internal::ErrnoCode(err_, (fNoSpace), (other)));                                               \
        return -1;                                                                                                     \
    }(errno))

// The pieces the system names: the record descriptor, the copy out of the
// library's memory and the value scrambler.

// Fills a record descriptor; -1 with VLIBC_ERR_BAD_ARGUMENT for a missing descriptor.
int VLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData);

// Copies a record part into the growable buffer (through the value
// scrambler when fDecode); *pcbData receives its length. 0 or -1.
int VLIBCBdbDbtCopyout(void **ppData, size_t *pcbData, const DBT *pDbt, int fDecode);

// The value scrambler: iLen bytes from pSrc into *ppData, whose capacity is
// *pcbData (which then holds iLen). Tables are built on the first use and
// kept. 0 or -1.
int VLIBCBdbDbtEncode(const void *pSrc, size_t iLen, void **ppData, size_t *pcbData);
