// What the appliance's partitioning tool prints for one partition ("-l -uS
// -N<n>"), as the system-partition sizes and the layout checks read it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/partition.h"
#include "vlibc/list.h"

namespace {

constexpr const char *kAnswer = "/.vexasim/sfdisk.out";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    // The tool answers every question with the input.
    vexasim::Appliance::InstallScript("/sbin/sfdisk", std::string("exec /bin/cat ") + kAnswer + "\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(kAnswer, data, size);
    uint64_t start = 0;
    int type = 0;
    RCPartitionConfigs(1, "sda", &start, &type);
    RCPartitionConfigs(3, "/dev/sdb", nullptr, nullptr);
    int version = 0;
    VEXAPartitionCheckLayout("/dev/sda", 0, &version);
    VEXAPartitionCheckLayout("/dev/sda", 1, &version);
    VLIBC_SZ_LIST *disks = VLIBCSzListAlloc(512);
    if (disks && VLIBCSzListPush(&disks, "/dev/sda") >= 0 && VLIBCSzListPush(&disks, "/dev/sdb") >= 0) {
        VEXAPartitionLayoutGetByDisk(disks, &version);
    }
    VLIBCSzListFree(disks);
    fuzz::ForgetLog();
    return 0;
}
