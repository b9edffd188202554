// An interface file ("ifcfg-eth0") as an administrator or an older release
// left it: whether the interface takes its address by DHCP, and the
// "BOOTPROTO=static" that a file without the key is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/net.h"
#include "vlibc/file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    vexasim::Appliance::MakeDirs("/etc/sysconfig/network-scripts");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr char kIfcfg[] = "/etc/sysconfig/network-scripts/ifcfg-eth0";
    fuzz::WriteBytes(kIfcfg, data, size);
    const int dhcp = BlVEXALnxIsDHCP("eth0");
    if (dhcp != 0 && dhcp != 1) {
        std::abort();
    }
    // Asked again, the file (perhaps completed by the first question) gives
    // the same answer.
    if (BlVEXALnxIsDHCP("eth0") != dhcp) {
        std::abort();
    }
    fuzz::ForgetLog();
    return 0;
}
