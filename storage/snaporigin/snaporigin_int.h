// What the snapshot-origin functions share: the one way they run dmsetup.
#pragma once

#include <string>
#include <vector>

#include "vexa/snaporigin.h"
#include "vlibc/owner.h"

namespace storage::internal {

// Runs dmsetup with the arguments, and the table text (when not empty) on
// its standard input instead of a shell pipe: names and devices stay single
// arguments. True when it exited with 0.
bool SnapOriginDmsetup(const std::vector<std::string> &args, const std::string &table = "");

// The target name and device path of a volume reference; false (logged,
// VLIBC_ERR_BAD_ARGUMENT) when the reference has none.
using SnapOriginText = vlibc::Owned<char, VEXASpaceSnapOriginStrFree>;
bool SnapOriginNames(const char *szReference, SnapOriginText *pName, SnapOriginText *pPath);

// The table line of an origin target over a device of that many sectors.
std::string SnapOriginTable(uint64_t sectors, const char *szDevice);

} // namespace storage::internal
