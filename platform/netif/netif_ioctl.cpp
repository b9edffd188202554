// The interface calls of the network code: the kernel's, with the simulated
// kernel's interfaces (include/platform/netif.h) for what a kernel without
// VLAN and bonding support cannot report.
#include "platform/netif.h"

#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/sim_kernel.h"

int VPLATNetIfIoctl(int sock, unsigned long ulRequest, void *pArg)
{
#if !defined(VEXA_APPLIANCE_KERNEL)
    const platform::internal::SimKernel *sim = platform::internal::SimKernelOf();
#endif
    if (ioctl(sock, ulRequest, pArg) == 0) {
#if !defined(VEXA_APPLIANCE_KERNEL)
        if (sim && ulRequest == SIOCGIFFLAGS) {
            sim->netifFlags(static_cast<ifreq *>(pArg));
        }
#endif
        return 0;
    }
#if !defined(VEXA_APPLIANCE_KERNEL)
    if (sim && ulRequest == SIOCGIFVLAN && errno == ENOPKG) {
        return sim->netifVlan(static_cast<vlan_ioctl_args *>(pArg));
    }
#endif
    return -1;
}
