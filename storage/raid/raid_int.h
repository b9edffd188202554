// What the RAID functions share: md device paths, the kernel's level
// numbers, running mdadm, the superblock lines of "mdadm -E", the mdp major
// of "/proc/devices", the files under "/tmp" that other programs leave, and
// the pauses of the polling operations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/raid.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

inline constexpr const char *kMdadm = "/sbin/mdadm";
// What the logged command lines end with: the tool's streams go nowhere.
inline constexpr const char *kToNull = " > /dev/null 2>&1";

// N of a path "/dev/mdN" (decimal, nothing after it); false for any other.
bool RaidParseMdPath(const char *szPath, int *pMinor);
// The arguments of a read of one array: the path and the place of the
// answer given, the path an md device's. False with the error code set
// (the debug line names a bad path); else *pMinor is the array's N.
bool RaidReadArgsCheck(const char *szPath, const void *pAnswer, int *pMinor);

// The array that a member joins or whose member count grows: empty, logged
// as an add of disks to it, when it does not read as one array.
vlibc::Owned<RAID_INFO, VEXARaidInfoFree> RaidReadForAdd(const char *szRaid);

// Writes the value to the attribute "/sys/block/md%d/md/<szAttr>" of the
// array, as "echo VALUE > attribute" did, without a shell: false with errno
// when the attribute cannot be written whole.
bool RaidAttrWrite(int minor, const char *szAttr, const char *szValue);

// The names of the level bits, as mdadm prints them and the space map
// writes them: NULL for a bit without one.
const char *RaidLevelText(int level);
// The level bit of a name; 0 for a name that is none of them.
int RaidLevelOfName(std::string_view name);
// The level bit of the longest name the text begins with ("raid10" before
// "raid1", a "+spare" behind the name left over); 0 for none.
int RaidLevelOfPrefix(std::string_view text);

// The level bit of a kernel level number; 0 for a level the system does
// not support.
int RaidLevelBitOfKernel(int kernelLevel);

// How one run of mdadm went, in the form the messages show: the wait
// status (the exit code in bits 8 to 15, or the signal that ended it), -1
// when it could not be run.
struct RaidToolStatus {
    int wait = -1;
    bool Ok() const { return wait == 0; }
    int ExitCode() const { return wait > 0 ? (wait >> 8) & 0xFF : -1; }
};

// Runs argv (argv[0] a full path) without a shell, its output to outFd or
// nowhere.
RaidToolStatus RaidToolRun(const std::vector<std::string> &argv, int outFd = -1);

// The argument vector as the command line the log shows, with its
// redirection.
std::string RaidCommandText(const std::vector<std::string> &argv, std::string_view redirect = kToNull);

// One line of "mdadm -E" into the record: 0 taken or ignored, -1 when a
// value the record needs does not parse (the reason is logged).
int RaidSuperblockLine(std::string_view line, RAID_SUPERBLOCK *pSuperblock);

// The major of partitionable arrays in a "/proc/devices" text; -1 when the
// block section does not list "mdp".
long RaidMdpMajorFromText(std::string_view text);

// True for a regular file owned by root, not reached through a link: only
// such files under "/tmp" are taken as another program of the system wrote
// them.
bool RaidRootRegularFile(const char *szPath);

// Opens a log file under "/tmp" for writing from its start without
// following links; a link, FIFO or another user's file found at the name is
// taken away first. An empty owner when no such file can be made.
vlibc::UniqueFd RaidOpenRootLog(const char *szPath);

} // namespace storage::internal
