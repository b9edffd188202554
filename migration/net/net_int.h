// The files the network, name-service and firewall-script steps convert.
#pragma once

namespace migration::internal {

// Fixed paths, held once so that steps sharing a file name the same one.
inline constexpr const char *kNetNetworkFile = "/etc/sysconfig/network";
inline constexpr const char *kNetHostnameFile = "/etc/hostname";
inline constexpr const char *kNetNsswitch = "/etc/nsswitch.conf";
inline constexpr const char *kNetIptablesScript = "/usr/vexa/etc/rc.d/S01iptables.sh";
// UpdateGuestNetBridge derives the guest subnet from the IPADDR and NETMASK here.
inline constexpr const char *kNetLbr0File = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
inline constexpr const char *kNetGbrFile = "/etc/sysconfig/network-scripts/ifcfg-gbr";
// Only together with kNetGbrFile does its presence mark the guest network as set up.
inline constexpr const char *kNetGbrDhcpConf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
inline constexpr const char *kNetGbrDhcpInfo = "/etc/dhcpd/dhcpd-gbr-gbr.info";

} // namespace migration::internal
