// What the partition functions share: running the partitioning tool and the
// platform's built-in-storage switch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/partition.h"

namespace storage::internal {

inline constexpr const char *kPartitionTool = "/sbin/sfdisk";

// Where a tool's standard output and error go.
enum class PartitionToolOutput {
    Discard, // both to "/dev/null"
    Capture, // output read back, errors discarded
    Scratch, // both into a new scratch file, kept only when the tool fails
    Log,     // both appended to the partitioning log "/var/log/partition"
};

// Runs argv (argv[0] is the program's path) without a shell and waits for
// it. Returns its exit status, or -1 when it could not be started or did
// not exit. With Capture the output is appended to *pOut; with Scratch the
// scratch file is named after szScratchName and the disk's last component.
int PartitionToolRun(const std::vector<std::string> &argv, PartitionToolOutput output, std::string *pOut = nullptr,
                     std::string_view szScratchName = {}, std::string_view szDisk = {});

// PartitionToolRun for a write of the disk: 0, or -1 after logging the
// command and its status.
int PartitionToolWrite(const std::vector<std::string> &argv, PartitionToolOutput output = PartitionToolOutput::Discard);

// The text of a partition type as the tool takes it ("fd", "83").
std::string PartitionTypeText(int type);

// The sectors at the start of a disk that a layout version keeps before
// its data area.
uint64_t PartitionReservedSectors(int version);

// 1 when the platform has built-in storage ("support_buildin_storage").
int PartitionBuildinStorage(void);

// RCPartitionConfigs on the tool's answer: the size in its first line, the
// start and type stored when their addresses are given; -1 when the line
// has too few fields.
long long PartitionConfigsParse(const std::string &out, uint64_t *pullStart, int *piType);

// VEXAPartitionCheckLayout on a disk's first two partitions as the tool
// reported them: 1 with the version of the first row that fits, else 0.
int PartitionLayoutMatch(const PARTITION_CONFIG (&parts)[2], int blRaid, int buildin, int *piVersion);

} // namespace storage::internal
