// The interface calls of the network code on a datagram socket, behind one
// small function.
//
// On the appliance every call is the kernel's own: the standard SIOCGIFFLAGS,
// SIOCGIFHWADDR, SIOCGIFADDR, SIOCGIFNETMASK and SIOCGIFVLAN. A kernel that
// cannot make VLAN devices or bonds (one that loads no modules) never reports
// them; in a program with the simulated appliance's models (sim_kernel.h) a
// small model of interfaces then answers what that kernel cannot:
//
//   /sys/kernel/netif_model/<ifname>/real_dev   the interface is a VLAN
//                                               device of this real device
//   /sys/kernel/netif_model/<ifname>/flags      bond bits the interface has
//                                               (IFF_MASTER 0x400, IFF_SLAVE
//                                               0x800), decimal or 0x hex
//
// - SIOCGIFVLAN (GET_VLAN_REALDEV_NAME_CMD) goes to the kernel first; only
//   when the kernel has no VLAN support at all (ENOPKG) does the model
//   answer: the real device of real_dev, else EINVAL as the kernel answers
//   for an interface that is no VLAN device.
// - SIOCGIFFLAGS is the kernel's answer with the bond bits of flags added.
// Everything else the kernel answers alone.
#pragma once

extern "C" {

// One interface call: 0, or -1 with errno.
int VPLATNetIfIoctl(int sock, unsigned long ulRequest, void *pArg);
}
