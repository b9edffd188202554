// What the appliance's partitioning tool prints for one partition ("-l -uS
// -N<n>"), as the system-partition sizes and the layout checks read it: the
// readers of the tool's answer, in process, without starting the tool.
//
// Input: the answer for partition 1, and after its first line break the
// answer for partition 2.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "partition/partition_int.h"
#include "vexa/partition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storage::internal;
    const std::string first(reinterpret_cast<const char *>(data), size);
    const size_t nl = first.find('\n');
    const std::string second = nl == std::string::npos ? std::string() : first.substr(nl + 1);
    PARTITION_CONFIG parts[2];
    std::memset(parts, 0, sizeof(parts));
    const std::string *answers[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        uint64_t start = 0;
        int type = 0;
        const long long cb = PartitionConfigsParse(*answers[i], &start, &type);
        PartitionConfigsParse(*answers[i], nullptr, nullptr);
        parts[i].start = start;
        parts[i].size = static_cast<uint64_t>(cb);
        parts[i].type = type;
    }
    int version = 0;
    for (int raid = 0; raid <= 1; ++raid) {
        for (int buildin = 0; buildin <= 1; ++buildin) {
            PartitionLayoutMatch(parts, raid, buildin, &version);
        }
    }
    return 0;
}
