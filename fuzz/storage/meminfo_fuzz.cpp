// The kernel's memory table ("/proc/meminfo") as a kernel may list it: the
// memory figures read by their labels.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "vexa/memory_size.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vexasim::Appliance &app = fuzz::EnterAppliance();
    app.SetProcFile("/proc/meminfo", std::string(reinterpret_cast<const char *>(data), size));
    MEM_INFO info = {};
    VEXASystemMemInfoGet(&info);
    VEXASystemMemInfoGet(nullptr);
    fuzz::ForgetLog();
    return 0;
}
