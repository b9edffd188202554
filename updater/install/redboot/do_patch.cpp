// Writing the planned partitions: geometry, unlock, erase, write and
// verify, up to three attempts each, then the partition's directory entry.
#include <unistd.h>

#include "redboot_int.h"
#include "updt/mtd.h"

using namespace updater::internal;

namespace {

constexpr int kAttempts = 3;
constexpr uint32_t kWriteChunk = 16384;
constexpr uint32_t kVerifyChunk = 8192;

// Bytes written and verified for the rows before `upto`.
uint64_t BytesBefore(int upto)
{
    uint64_t bytes = 0;
    for (int r = 0; r < upto; ++r) {
        if (gPartTable[r].flag == 1) {
            bytes += 2 * static_cast<uint64_t>(gPartTable[r].length);
        }
    }
    return bytes;
}

bool WriteOnce(const UPDT_PART_ENTRY &row, const char *dev, const std::string &source, int attempt)
{
    if (VEXAMTDUnlock(dev) != 0) {
        VLIBC_LOG_TAG("UPDTDoPatch", "unlock [%s] fail", dev);
        return false;
    }
    VLIBC_LOG_AT("UPDTDoPatch", "Try to Erase MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(attempt),
                 kAttempts);
    if (VEXAMTDErasePartition(dev) != 0) {
        VLIBC_LOG_TAG("UPDTDoPatch", "VEXAMTDErasePartition() fail");
        return false;
    }
    if (row.length == 0) {
        // An empty image is an erased partition: nothing to write or compare.
        return true;
    }
    VLIBC_LOG_AT("UPDTDoPatch", "Try to Write MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(attempt),
                 kAttempts);
    if (UPDTCopyFile(source.c_str(), dev, row.length, kWriteChunk) != 0) {
        return false;
    }
    VLIBC_LOG_AT("UPDTDoPatch", "Try to Verify MTD Partition(%s), [%zd/%d]...", dev, static_cast<ssize_t>(attempt),
                 kAttempts);
    return UPDTVerifyFile(source.c_str(), dev, row.length, kVerifyChunk) == 0;
}

} // namespace

int UPDTDoPatch(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (cEntries <= 0 || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    if (gPartCount == 0) {
        return 0;
    }
    if (!ResizeWhereNeeded(__func__)) {
        return -1;
    }
    // Nothing is erased before every row to write has its bytes at hand: a
    // moved partition without a dump (a group update) would be lost.
    for (int r = 0; r < gPartCount; ++r) {
        const UPDT_PART_ENTRY &row = gPartTable[r];
        if (row.flag == 1 && row.length != 0 && access(RowSource(row).c_str(), R_OK) != 0) {
            VLIBC_LOG_FN("failed to update. [%s] does not exist", RowSource(row).c_str());
            return -1;
        }
    }
    gFlashBytesTotal = BytesBefore(gPartCount);

    for (int r = 0; r < gPartCount; ++r) {
        const UPDT_PART_ENTRY &row = gPartTable[r];
        if (row.flag != 1) {
            VLIBC_LOG_TAG(__func__, "skip updating [%s]", row.szName);
            continue;
        }
        const char *dev = SzUPDTGetDeviceByName(row.szName);
        if (dev == nullptr) {
            VLIBC_LOG_FN("fail to get device path");
            return -1;
        }
        if (VEXAMTDModifyPartitionSize(dev, row.start, row.size) != 0) {
            VLIBC_LOG_TAG(__func__, "VEXAMTDModifyPartitionSize() fail");
            return -1;
        }
        const std::string source = RowSource(row);
        bool written = false;
        for (int attempt = 0; attempt < kAttempts && !written; ++attempt) {
            gFlashBytesDone = BytesBefore(r);
            FlashProgress();
            written = WriteOnce(row, dev, source, attempt);
        }
        if (!written) {
            VLIBC_LOG_AT(__func__, "Try to Update [%s] %zd counts failed ...", dev, static_cast<ssize_t>(kAttempts));
            return -1;
        }
        // The record carries 15 characters of the name and its end.
        const std::string name = std::string(row.szName).substr(0, UPDT_FIS_NAME_SIZE - 1);
        if (!WriteFisEntry(__func__, name, row.start, row.size, row.length)) {
            return -1;
        }
        VLIBC_LOG_TAG(__func__, "Finish updating [%s]", row.szName);
    }
    return 0;
}
