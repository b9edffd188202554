// The IP configuration of an interface (address and netmask) from its
// interface file, or from the DHCP client's information file when the
// interface takes its address by DHCP.
//
// Input: as fuzz_net_files.h cuts it. The information file is always
// written (perhaps empty): a missing one is waited for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/services/fuzz_net_files.h"
#include "vexa/net.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    fuzz::NetFilesFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteNetFiles(data, size);
    VEXA_NET_INFO info;
    std::memset(&info, 'x', sizeof(info));
    const int rc = VLIBNetGetIfIPConfig("eth0", &info);
    // The texts of the record are always ended within their fields.
    if (rc == 0 && (std::memchr(info.ip, '\0', sizeof(info.ip)) == nullptr ||
                    std::memchr(info.netmask, '\0', sizeof(info.netmask)) == nullptr)) {
        std::abort();
    }
    fuzz::ForgetLog();
    return 0;
}
