// Putting back the flash that a run stopped in the middle of a resize left
// half moved, from the dumps that run took before it wrote anything.
#include <sys/stat.h>

#include <strings.h>

#include <vector>

#include "redboot_int.h"
#include "updt/mtd.h"

namespace updater::internal {
namespace {

constexpr const char *kDirectory = "FIS Directory";
constexpr uint32_t kVerifyChunk = 8192;

// Whether the dump of that name is there with exactly `size` bytes; a dump
// that is not is logged, as the reason the flash stays as it is.
bool DumpWhole(const std::string &name, uint64_t size)
{
    const std::string path = DumpPath(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        VLIBC_LOG_FN("the partition dump [%s] is missing", path.c_str());
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) != size) {
        VLIBC_LOG_FN("the partition dump [%s] has %lld bytes, its partition %llu", path.c_str(),
                     static_cast<long long>(st.st_size), static_cast<unsigned long long>(size));
        return false;
    }
    return true;
}

// The directory as the stopped run found it, from the dump of the
// directory's partition, when the run's record vouches for the dumps and
// they fit: the same entries as the flash now has, none overlapping, and a
// dump of each entry's size. The
// directory's own partition is fixed, so its entry now gives the size of
// its dump.
bool ReadDumpedDirectory(const UPDT_FIS_ENTRY *pEntries, int cEntries, std::vector<UPDT_FIS_ENTRY> &before)
{
    RunRecord record;
    if (StoppedRunsDumps(pEntries, cEntries, &record) != StoppedDumps::Keep) {
        VLIBC_LOG_FN("no record of a stopped run vouches for the partition dumps in %s", DumpDir().c_str());
        return false;
    }
    const UPDT_FIS_ENTRY *dirEntry = nullptr;
    for (int i = 0; i < cEntries && dirEntry == nullptr; ++i) {
        if (strcasecmp(EntryName(pEntries[i]).c_str(), kDirectory) == 0) {
            dirEntry = &pEntries[i];
        }
    }
    if (dirEntry == nullptr || !DumpWhole(EntryName(*dirEntry), dirEntry->ulSize)) {
        return false;
    }
    // The dump is read as the flash directory is, up to its first erased entry.
    const std::string path = DumpPath(EntryName(*dirEntry));
    int cbNeeded = 0;
    if (VEXAMTDGetPartitionInfo(path.c_str(), nullptr, 0, &cbNeeded) != cEntries) {
        VLIBC_LOG_FN("the dumped flash directory [%s] does not have the %d entries of the flash", path.c_str(),
                     cEntries);
        return false;
    }
    before.resize(static_cast<size_t>(cEntries));
    if (VEXAMTDGetPartitionInfo(path.c_str(), before.data(), cbNeeded, &cbNeeded) != cEntries) {
        return false;
    }
    for (int i = 0; i < cEntries; ++i) {
        if (EntryName(before[i]) != EntryName(pEntries[i])) {
            VLIBC_LOG_FN("the dumped flash directory [%s] names [%s] where the flash has [%s]", path.c_str(),
                         EntryName(before[i]).c_str(), EntryName(pEntries[i]).c_str());
            return false;
        }
    }
    int first = 0, second = 0;
    if (FindOverlap(before.data(), cEntries, &first, &second)) {
        VLIBC_LOG_FN("the dumped flash directory [%s] has [%s] and [%s] overlap", path.c_str(),
                     EntryName(before[first]).c_str(), EntryName(before[second]).c_str());
        return false;
    }
    for (const UPDT_FIS_ENTRY &entry : before) {
        if (!DumpWhole(EntryName(entry), entry.ulSize)) {
            return false;
        }
    }
    return true;
}

// The partition of the row named `name` holds its dump, byte for byte, as
// the entry of that name in the dumped directory has it.
bool HoldsItsDump(const char *name, const std::vector<UPDT_FIS_ENTRY> &before)
{
    const int idx = GetIdxByName(name, before.data(), static_cast<int>(before.size()));
    if (idx < 0) {
        return false;
    }
    const UPDT_FIS_ENTRY &entry = before[static_cast<size_t>(idx)];
    const char *dev = SzUPDTGetDeviceByName(name);
    return dev != nullptr && UPDTVerifyFile(DumpPath(EntryName(entry)).c_str(), dev, entry.ulSize, kVerifyChunk) == 0;
}

} // namespace

FlashRestore RestoreFlashFromDumps(const UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    std::vector<UPDT_FIS_ENTRY> before;
    if (!ReadDumpedDirectory(pEntries, cEntries, before)) {
        return FlashRestore::NoWholeDumps;
    }
    VLIBC_LOG_FN("an earlier update was interrupted while partitions moved: restoring the flash from %s",
                 DumpDir().c_str());
    // The stopped run's own plan, made again from the directory it found:
    // its rows with flag 1 are the partitions it may have moved, resized or
    // written, which its rollback would have put back. The others, the
    // boot loader kept by its build among them, are not touched.
    if (UPDTInitPatchInfo(before.data(), cEntries) != 0 || !ResizeWhereNeeded(__func__)) {
        return FlashRestore::Failed;
    }
    if (UPDTRollBack(before.data(), cEntries) != 0) {
        return FlashRestore::Failed;
    }
    // Read back: every partition put back, and the directory, whose entries
    // the rollback rewrote one by one, as they were dumped.
    gFlashBytesDone = 0;
    gFlashBytesTotal = 0;
    for (int r = 0; r < gPartCount; ++r) {
        if (gPartTable[r].flag == 1 && !HoldsItsDump(gPartTable[r].szName, before)) {
            return FlashRestore::Failed;
        }
    }
    if (!HoldsItsDump(kDirectory, before)) {
        return FlashRestore::Failed;
    }
    VLIBC_LOG_FN("the flash is restored as it was before the interrupted update");
    RunRecordRemove(DumpDir());
    return FlashRestore::Restored;
}

} // namespace updater::internal
