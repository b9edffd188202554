// The first sector of a disk (its partition table) and the places where a
// file system keeps its magic numbers, as found on any disk plugged in.
//
// Input: sector 0, then the 256 bytes at 1024, at 65536 and at 135168.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/disk.h"
#include "vexa/fs.h"
#include "vexa/partition.h"

namespace {

constexpr const char *kDisk = "/dev/sdq";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    std::string disk(in.Take(512));
    for (size_t at : {size_t{1024}, size_t{65536}, size_t{135168}}) {
        const std::string_view part = in.Take(256);
        if (part.empty()) {
            break;
        }
        if (disk.size() < at) {
            disk.resize(at, '\0');
        }
        disk.replace(at, std::min(part.size(), disk.size() - at), part);
    }
    fuzz::WriteBytes(kDisk, disk.data(), disk.size());
    int type = 0;
    VEXAPartitionTableTypeGet(kDisk, &type);
    unsigned char sector[512];
    VEXAReadOneSectorFromDev(kDisk, 0, sector);
    VEXAReadOneSectorFromDev("sdq", 2, sector);
    VEXAFSTypeGetFromDisk(kDisk);
    fuzz::ForgetLog();
    return 0;
}
