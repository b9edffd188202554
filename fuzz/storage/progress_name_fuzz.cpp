// The progress files of a running mkfs as the tool leaves them: the file's
// name made from a device path, and the "done/total" figures read back.
//
// Input: the device path on the first line, then the file.
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/fs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs("/tmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string dev = in.Line(300);
    const std::string_view file = in.Rest();
    char name[256];
    if (VEXAFSProgressNameGet(dev.c_str(), name, sizeof(name)) == 0) {
        // One component in "/tmp": a name that leaves the folder would let
        // a device path choose the file read.
        if (std::strchr(name, '/') != nullptr) {
            std::abort();
        }
        const std::string entry = std::string("mkfs.progress.") + name;
        if (entry.size() > NAME_MAX) {
            // No tool can have made it: the reader only finds it missing.
            unsigned long long done = 0, total = 0;
            VEXAFSMkfsStatusGet(dev.c_str(), &done, &total);
            fuzz::ForgetLog();
            return 0;
        }
        const std::string path = "/tmp/" + entry;
        fuzz::WriteBytes(path, file.data(), file.size());
        unsigned long long done = 0, total = 0;
        VEXAFSMkfsStatusGet(dev.c_str(), &done, &total);
        unlink(path.c_str());
    }
    fuzz::ForgetLog();
    return 0;
}
