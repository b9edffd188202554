// The configured address of an interface ("IPADDR" of its interface file,
// or of the DHCP client's information file when it takes its address by
// DHCP), for an interface that is up.
//
// Input: as fuzz_net_files.h cuts it; the byte after the files' length
// chooses the size of the address buffer.
#include <sys/mount.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/services/fuzz_net_files.h"
#include "vexa/net.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    vexasim::Appliance &app = fuzz::EnterAppliance();
    fuzz::NetFilesFolders();
    // The kernel's view of the appliance's own interfaces, and eth0 up in
    // it (one end of a pair), so that eth0 is in the list of interfaces.
    vexasim::Appliance::MakeDirs("/.vexasim/sysfs");
    vexasim::Appliance::MakeDirs("/sys/class/net");
    vexasim::Appliance::MakeDirs("/sys/devices");
    if (mount("sysfs", "/.vexasim/sysfs", "sysfs", 0, nullptr) != 0 ||
        mount("/.vexasim/sysfs/class/net", "/sys/class/net", nullptr, MS_BIND, nullptr) != 0 ||
        mount("/.vexasim/sysfs/devices", "/sys/devices", nullptr, MS_BIND, nullptr) != 0) {
        std::abort();
    }
    for (const auto &args :
         {std::vector<std::string>{"/sbin/ip", "link", "add", "eth0", "type", "veth", "peer", "name", "eth1"},
          std::vector<std::string>{"/sbin/ip", "link", "set", "eth0", "up"},
          std::vector<std::string>{"/sbin/ip", "link", "set", "eth1", "up"}}) {
        if (app.Run(args).status != 0) {
            std::abort();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteNetFiles(data, size);
    static constexpr int kSizes[] = {1, 7, 16, 64};
    const int cbIP = kSizes[size > 1 ? data[size - 1] % 4 : 3];
    char ip[64];
    std::memset(ip, 'x', sizeof(ip));
    const int rc = VEXAILnxGetIP("eth0", ip, cbIP);
    // Whatever the files hold, the address is a text within its buffer.
    if (rc < -1 || rc > 1 || std::memchr(ip, '\0', static_cast<size_t>(cbIP)) == nullptr) {
        std::abort();
    }
    fuzz::ForgetLog();
    return 0;
}
