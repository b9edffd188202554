// The system-partition layouts and the lookup of a layout's row.
#include "partition_int.h"
#include "vexa/partition.h"

namespace {

// Holds the table of known partition layouts and finds a row in it by version, RAID setting and
// built-in storage. The index returned is used directly on gPartitionLayoutTable, and
// PartitionLayoutMatch searches the same rows the other way, from partitions to version.
constexpr uint64_t kRest = ~0ULL;

// Sizes 1 and 2 are stored twice, on their own for writing and inside the partition array for
// comparing. In the first row partition 2 starts at 63 + 273042 = 273105, right behind partition
// 1.
constexpr PARTITION_LAYOUT Row(int version, int raid, uint64_t start1, uint64_t size1, int type1, uint64_t start2,
                               uint64_t size2, int type2, int type3, uint64_t gap, int buildin)
{
    return PARTITION_LAYOUT{version, raid, size1,
                            size2,   gap,  {{start1, size1, type1}, {start2, size2, type2}, {kRest, kRest, type3}},
                            buildin};
}

} // namespace

// Searched in this order: the first row that fits wins.
const PARTITION_LAYOUT gPartitionLayoutTable[PARTITION_LAYOUT_COUNT] = {
    Row(1, 0, 63, 273042, 0x83, 273105, 787185, 0x82, 0x83, 273042, 0),
    Row(2, 0, 63, 4980087, 0x83, 4980150, 1044225, 0x82, 0x83, 257040, 0),
    Row(3, 0, 63, 530082, 0x83, 530145, 787185, 0x82, 0x83, 16002, 0),
    Row(5, 0, 63, 722862, 0x83, 722925, 594405, 0x82, 0x83, 16002, 0),
    Row(6, 0, 63, 4980087, 0x83, 4980150, 4192965, 0x82, 0x83, 257040, 0),
    Row(7, 0, 256, 4980480, 0x83, 4980736, 4194304, 0x82, 0x83, 262144, 0),
    Row(1, 1, 63, 1574307, 0xfd, 1574370, 787185, 0xfd, 0xfd, 273105, 0),
    Row(2, 1, 63, 4980087, 0xfd, 4980150, 1044225, 0xfd, 0xfd, 257040, 0),
    Row(6, 1, 63, 4980087, 0xfd, 4980150, 4192965, 0xfd, 0xfd, 257040, 0),
    Row(7, 1, 256, 4980480, 0xfd, 4980736, 4194304, 0xfd, 0xfd, 262144, 0),
    Row(7, 0, 256, 2097152, 0x83, 2097408, 3145728, 0x82, 0x83, 262144, 1),
};

int VEXAPartitionLayoutIndexGet(int iVersion, int blRaid)
{
    using namespace storage::internal;
    const int version = iVersion == 0 ? PARTITION_LAYOUT_VERSION_DEFAULT : iVersion;
    const int buildin = PartitionBuildinStorage();
    // A version is not an index: version 7 without RAID is row 5, or row 10 with built-in storage.
    // Version 3 with RAID has no row and gives -1.
    for (int i = 0; i < PARTITION_LAYOUT_COUNT; ++i) {
        const PARTITION_LAYOUT &row = gPartitionLayoutTable[i];
        if (row.version == version && row.raid == blRaid && row.buildinStorage == buildin) {
            return i;
        }
    }
    return -1;
}
