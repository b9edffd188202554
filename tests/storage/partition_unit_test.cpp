// Partition layouts: the rows of the layout table hold together, and its
// records have the packed size the table and the tool's answers share.
#include <cstdint>

#include <gtest/gtest.h>

#include "vexa/partition.h"

namespace {

TEST(PartitionLayoutTableTest, RowsAreConsistent)
{
    // The partitions are packed: their fields are read by value.
    for (const PARTITION_LAYOUT &row : gPartitionLayoutTable) {
        const PARTITION_CONFIG p1 = row.part[0];
        const PARTITION_CONFIG p2 = row.part[1];
        const PARTITION_CONFIG p3 = row.part[2];
        const uint64_t start1 = p1.start, size1 = p1.size, start2 = p2.start, size2 = p2.size;
        const uint64_t start3 = p3.start, size3 = p3.size;
        EXPECT_EQ(row.size1, size1);
        EXPECT_EQ(row.size2, size2);
        EXPECT_EQ(start1 + size1, start2);
        EXPECT_EQ(~0ULL, start3);
        EXPECT_EQ(~0ULL, size3);
    }
    EXPECT_EQ(20u, sizeof(PARTITION_CONFIG));
}

} // namespace
