// The LDAP client daemon's pid file ("/var/run/nslcd.pid") as the daemon or
// anything else left it, read while the client is bound.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/user.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::WriteFile("/etc/vexainfo.conf", "ldapbinded=\"yes\"\n");
    vexasim::Appliance::MakeDirs("/var/run");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteBytes("/var/run/nslcd.pid", data, size);
    pid_t pid = 0;
    const int running = VEXALdapIsBoundAndRunning(&pid);
    // Only a positive pid is a daemon's.
    if (running != 0 && (running != 1 || pid <= 0)) {
        std::abort();
    }
    VEXALdapIsBoundAndRunning(nullptr);
    fuzz::ForgetLog();
    return 0;
}
