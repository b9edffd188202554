// The status files of a disk copy by dd ("/tmp/vexadd.<disk>.<pid>"), as a
// copy in progress leaves them: the file found by the disk's name and its
// "copied/total" figures read back.
//
// Input: the disk path on the first line, then the status file.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/disk.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs("/tmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string disk = in.Line(300);
    const std::string_view file = in.Rest();
    const size_t slash = disk.rfind('/');
    const std::string name = disk.substr(slash == std::string::npos ? 0 : slash + 1);
    // This process is alive: the file names a pid that runs.
    const std::string entry = "vexadd." + name + "." + std::to_string(getpid());
    std::string path;
    if (entry.size() <= NAME_MAX) {
        path = "/tmp/" + entry;
        fuzz::WriteBytes(path, file.data(), file.size());
    }
    uint64_t copied = 0, total = 0;
    VEXADiskDdStatusGet(disk.c_str(), &copied, &total);
    char found[256];
    int pid = 0;
    VEXADiskDdStatusFileFind(disk.c_str(), found, sizeof(found), &pid);
    VEXADiskDdStatusFileFind(disk.c_str(), found, 8, nullptr);
    if (!path.empty()) {
        unlink(path.c_str());
    }
    fuzz::ForgetLog();
    return 0;
}
