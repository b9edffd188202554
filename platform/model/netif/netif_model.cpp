// The interfaces of the simulated appliance that a kernel without VLAN and
// bonding support cannot report (include/platform/netif.h).
#include <linux/if_vlan.h>
#include <net/if.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "model_int.h"

namespace {

constexpr const char *kModelDir = "/sys/kernel/netif_model/";
// The only flags a model may add: those of bonding, which no interface of a
// kernel without the bonding driver carries.
constexpr int kModelFlags = IFF_MASTER | IFF_SLAVE;

// The first word of a model file; false when the file is missing or empty.
bool ModelWord(const char *ifname, const char *attr, std::string &word)
{
    const std::string name(ifname, strnlen(ifname, IFNAMSIZ));
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return false;
    }
    std::ifstream in(std::string(kModelDir) + name + "/" + attr);
    return static_cast<bool>(in >> word);
}

} // namespace

namespace platform::internal {

int NetIfModelVlan(vlan_ioctl_args *args)
{
    if (args->cmd != GET_VLAN_REALDEV_NAME_CMD) {
        errno = ENOPKG;
        return -1;
    }
    std::string realDev;
    if (!ModelWord(args->device1, "real_dev", realDev)) {
        errno = EINVAL;
        return -1;
    }
    if (realDev.size() >= sizeof(args->u.device2)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memset(args->u.device2, 0, sizeof(args->u.device2));
    memcpy(args->u.device2, realDev.data(), realDev.size());
    return 0;
}

void NetIfModelFlags(ifreq *ifr)
{
    std::string word;
    if (!ModelWord(ifr->ifr_name, "flags", word)) {
        return;
    }
    const long extra = strtol(word.c_str(), nullptr, 0) & kModelFlags;
    ifr->ifr_flags = static_cast<short>(ifr->ifr_flags | extra);
}

} // namespace platform::internal
