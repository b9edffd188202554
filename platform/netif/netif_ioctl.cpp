// The interface calls of the network code: the kernel's, with the model of
// include/platform/netif.h for what a kernel without VLAN and bonding support
// cannot report.
#include "platform/netif.h"

#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

#if !defined(VEXA_APPLIANCE_KERNEL)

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

int ModelVlan(vlan_ioctl_args *args)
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

void ModelFlags(ifreq *ifr)
{
    std::string word;
    if (!ModelWord(ifr->ifr_name, "flags", word)) {
        return;
    }
    const long extra = strtol(word.c_str(), nullptr, 0) & kModelFlags;
    ifr->ifr_flags = static_cast<short>(ifr->ifr_flags | extra);
}

#endif

} // namespace

int VPLATNetIfIoctl(int sock, unsigned long ulRequest, void *pArg)
{
    if (ioctl(sock, ulRequest, pArg) == 0) {
#if !defined(VEXA_APPLIANCE_KERNEL)
        if (ulRequest == SIOCGIFFLAGS) {
            ModelFlags(static_cast<ifreq *>(pArg));
        }
#endif
        return 0;
    }
#if !defined(VEXA_APPLIANCE_KERNEL)
    if (ulRequest == SIOCGIFVLAN && errno == ENOPKG) {
        return ModelVlan(static_cast<vlan_ioctl_args *>(pArg));
    }
#endif
    return -1;
}
