// What the deletion functions share: their public header, the log and
// owner helpers, and the check of LVM names before anything is removed.
#pragma once

#include <string>
#include <string_view>

#include "vexa/delete.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

inline constexpr const char *kDeleteRm = "/bin/rm";
inline constexpr const char *kDeleteDmsetup = "/sbin/dmsetup";

// True for a VG or LV name that LVM itself accepts: letters, digits and
// "+_.-", not beginning with '-', not "." or "..", at most 127 characters.
// A name outside that set (a '/', a blank, "..") would make the removal
// reach another path or device.
bool LvmNameIsValid(std::string_view name);

// The device-mapper name of an LV: VG and LV names joined by '-', each '-'
// inside them doubled, as device-mapper names LVM's nodes.
std::string LvDmName(std::string_view vgName, std::string_view lvName);

} // namespace storage::internal
