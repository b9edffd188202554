// The progress file of a running file-system resize
// ("/tmp/resize2fs.progress.<device>") as the tool leaves it, read by the
// caller's poll while resize2fs runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/fs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs("/tmp");
    // resize2fs runs for every poll.
    vexasim::Appliance::InstallScript("/bin/ps", "echo '  PID USER       COMMAND'\n"
                                                 "echo '  812 root       /sbin/resize2fs -p /dev/md2'\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A figure below 0 (or no number at all) is waited out for ten seconds,
    // as the storage tests show; those inputs would only make the run slow.
    char text[8] = "";
    if (size > 0) {
        std::memcpy(text, data, std::min(size, sizeof(text) - 1));
    }
    if (char *nl = std::strchr(text, '\n')) {
        nl[1] = '\0';
    }
    if (!(std::atof(text) >= 0)) {
        return 0;
    }
    fuzz::WriteBytes("/tmp/resize2fs.progress.md2", data, size);
    float percent = -1;
    if (VEXAFSExpandProgress("/dev/md2", &percent) == 0 && !(percent >= 0)) {
        std::abort();
    }
    fuzz::ForgetLog();
    return 0;
}
