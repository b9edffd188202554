// What the service settings steps share: the files they convert, the
// community of the SNMP line, and the conversion of a SMART history log's
// text, kept apart from the disks so that it can be checked on any text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace migration::internal {

inline constexpr const char *kServiceKeyFormat = "%s=\"%s\"\n";

// The read-only community of the local SNMP line: four lower-case letters.
inline constexpr const char *kSnmpCommunity = "mirt";

// The serial number of a disk device ("/dev/sda"), or false when it cannot
// be read.
using SmartSerialLookup = std::function<bool(const std::string &device, std::string *serial)>;

// The log's text as it is written anew: each line of a disk device that is
// no "_NEW" line becomes "<serial>_TIME" and its text from the first '=' on
// (a disk whose serial cannot be read, or a device line without '=', keeps
// its line), a line converted before ("<serial>_TIME=...") stays, empty and
// other lines are dropped. Every line written ends with a newline.
std::string ConvertSmartLogText(std::string_view text, const SmartSerialLookup &lookup);

} // namespace migration::internal
