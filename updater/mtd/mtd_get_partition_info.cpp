// The flash directory: consecutive 256-byte entries from the start of the
// partition, up to the first erased one.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "mtd_int.h"
#include "updt/mtd.h"
#include "vlibc/log_forms.h"
#include "vlibc/owner.h"

// Returns the number of entries and puts their size in bytes in *pcbNeeded. A null pBuf with cbBuf
// 0 only measures; other mixtures of the two are refused. On failure *pcbNeeded is left alone,
// though pBuf may already hold the earlier entries.
int VEXAMTDGetPartitionInfo(const char *szDevPath, void *pBuf, int cbBuf, int *pcbNeeded)
{
    if (szDevPath == nullptr || pcbNeeded == nullptr || (pBuf != nullptr && cbBuf <= 0) ||
        (pBuf == nullptr && cbBuf != 0)) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    const vlibc::UniqueFd fd(updater::internal::OpenPartition(__func__, szDevPath, O_RDONLY, false));
    if (!fd) {
        return -1;
    }
    uint8_t *out = static_cast<uint8_t *>(pBuf);
    int entries = 0;
    for (;;) {
        uint8_t entry[VEXA_MTD_FIS_ENTRY_SIZE];
        const ssize_t n = read(fd.get(), entry, sizeof(entry));
        // The end of the device or a short read fails too: a directory must end with an erased
        // entry. Only a negative result sets errno, hence the 0 logged otherwise.
        if (n != static_cast<ssize_t>(sizeof(entry))) {
            VLIBC_LOG_FN("failed to read from %s(errno = %d)", szDevPath, n < 0 ? errno : 0);
            return -1;
        }
        if (entry[0] == 0xFF) {
            break;
        }
        if (out != nullptr) {
            // Tested before the copy: with cbBuf 600, two entries take 512 bytes and the third,
            // needing 768, fails.
            if (static_cast<long>(entries + 1) * VEXA_MTD_FIS_ENTRY_SIZE > cbBuf) {
                VLIBC_LOG_FN("not enough memory");
                return -1;
            }
            std::memcpy(out + static_cast<std::size_t>(entries) * VEXA_MTD_FIS_ENTRY_SIZE, entry, sizeof(entry));
        }
        ++entries;
    }
    *pcbNeeded = entries * VEXA_MTD_FIS_ENTRY_SIZE;
    return entries;
}
