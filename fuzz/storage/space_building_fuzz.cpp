// A building file "/tmp/space/space_building_<pid>_<n>" as another program
// of the appliance may write it: its pairs into a building record.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/space.h"

namespace {

std::string gPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    mkdir("/tmp/space", 0755);
    // A live builder: this process.
    gPath = "/tmp/space/space_building_" + std::to_string(getpid()) + "_1";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes(gPath, data, size);
    SPACE_BUILDING *pList = nullptr;
    VEXASpaceBuildFileGet(&pList);
    VEXASpaceBuildFileObjectFree(pList);
    fuzz::ForgetLog();
    return 0;
}
