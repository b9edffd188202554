// What the interface-file and DHCP-server writers share: the value checks
// for files that other programs source as shell or read line by line, and
// the interface-file rewrite on a named file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "vexa/netcfg.h"
#include "vlibc/owner.h"

namespace services::internal {

inline constexpr const char *kNetcfgDhcpDir = "/etc/dhcpd";
inline constexpr const char *kNetcfgDhcpPrefix = "/etc/dhcpd/dhcpd";

// The text of a fixed-size field of a record, which may fill it without a
// terminator.
std::string NetcfgField(const char *field, size_t size);

// True when the text holds a control character (a line break would start a
// line of its own in a file read line by line).
bool NetcfgHasControl(std::string_view text);

// The value as a shell assignment takes it: plain when every character is
// one the shell leaves alone, else in double quotes. False (nothing
// written) for a control character or a character that double quotes do
// not protect ('"', '\\', '$', '`'): the key-value readers strip quotes but
// undo no escapes, so no form of it reads back the same in both.
bool NetcfgShellValue(std::string_view value, std::string *pOut);

// The keys VLIBNetSetBridgeConfig writes into an interface file and the
// keys it drops, into two new hashes: 0; -1 for a wrong argument, a value
// the file cannot hold (logged with the file's name) or no memory.
int NetcfgBridgeKeys(const char *szFile, const VEXA_NET_INFO *pNetInfo, const VEXA_NET_BRIDGE_CONF *pBridge,
                     vlibc::OwnedHash *pSet, vlibc::OwnedHash *pRemove);

// VLIBNetSetBridgeConfig on the given interface file: the keys, a copy of
// the old file beside it, the rewrite.
int NetcfgBridgeApply(const char *szFile, const VEXA_NET_INFO *pNetInfo, const VEXA_NET_BRIDGE_CONF *pBridge);

} // namespace services::internal
