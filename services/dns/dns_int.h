// What the DNS functions share: the resolver files, and the readers and
// writers behind them on named files.
#pragma once

#include <string>

#include "vlibc/list.h"

namespace services::internal {

inline constexpr const char *kDnsResolvConf = "/etc/resolv.conf";
inline constexpr const char *kDnsStatic = "/etc/resolv.conf.static";
inline constexpr const char *kDnsPppoe = "/etc/ppp/resolv.conf.pppoe";
inline constexpr const char *kDnsDhcp = "/etc/dhcpc/resolv.conf";
inline constexpr const char *kDnsDhcpClient = "/sbin/dhcpcd";
inline constexpr const char *kDnsModeKey = "dns_mode";
inline constexpr int kDnsLockTimeoutSec = 5;
inline constexpr int kDnsModeBytes = 64;

// True when the list has at least one entry and every entry is an IPv4 or
// IPv6 address.
bool DnsServerListOk(const VLIBC_SZ_LIST *pList);
// One "nameserver" line per server, as DnsStaticListWrite writes them.
std::string DnsStaticListText(const VLIBC_SZ_LIST *pList);
// Writes one "nameserver" line per server into a new file beside szFile
// and renames it over szFile: 0, or -1 (VLIBC_ERR_OPEN no file made, VLIBC_ERR_WRITE a write
// failed, VLIBC_ERR_RENAME the rename failed); the new file never stays behind.
int DnsStaticListWrite(const char *szFile, const VLIBC_SZ_LIST *pList);
// Whether the mode of a settings file is "static": 1, or 0 for any other
// mode and for none.
int DnsModeIsStatic(const char *szSettings);

} // namespace services::internal
