// What the LVM functions share: the paths of the lvm2 tools, running them
// without a shell, reading their output lines, splitting a line into its
// fields, the device-mapper name of a logical volume and the pause of the
// teardown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/lvm.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace storage::internal {

inline constexpr const char *kVgs = "/sbin/vgs";
inline constexpr const char *kPvs = "/sbin/pvs";
inline constexpr const char *kLvs = "/sbin/lvs";
inline constexpr const char *kVgchange = "/sbin/vgchange";
inline constexpr const char *kPvcreate = "/sbin/pvcreate";
inline constexpr const char *kPvremove = "/sbin/pvremove";
inline constexpr const char *kVgextend = "/sbin/vgextend";
inline constexpr const char *kLvextend = "/sbin/lvextend";
inline constexpr const char *kLvremove = "/sbin/lvremove";
inline constexpr const char *kVgremove = "/sbin/vgremove";
inline constexpr const char *kLvm = "/sbin/lvm";
inline constexpr const char *kDmsetup = "/sbin/dmsetup";
inline constexpr const char *kRm = "/bin/rm";
inline constexpr const char *kUmount = "/bin/umount";
inline constexpr const char *kDevMapper = "/dev/mapper";
inline constexpr const char *kLvExpandLog = "/var/log/lv_log_expand";
// What the logged command lines end with: the tool's streams go nowhere.
inline constexpr std::string_view kLvmToNull = " > /dev/null 2>&1";

// Runs argv (argv[0] a full path) without a shell, its streams nowhere or
// into outFd: the exit status, -1 when it did not run or was killed.
int LvmToolRun(const std::vector<std::string> &argv, int outFd = -1);

// Runs argv and gives its standard output lines (without their breaks):
// the exit status, -1 when it did not run or was killed.
int LvmToolLines(const std::vector<std::string> &argv, std::vector<std::string> *pLines);

// LvmToolLines for a reader of the tool's output: 0, or -1 after logging
// "Failed to do '<command><redirect>'" and recording the failure for the
// reader's own file and line.
int LvmToolOutput(const std::vector<std::string> &argv, std::vector<std::string> *pLines, std::string_view redirect,
                  vlibc::Where where);

// The argument vector as the command line the log shows.
std::string LvmCommandText(const std::vector<std::string> &argv, std::string_view redirect = kLvmToNull);

// The fields of a line cut at any of the separator characters, empty
// fields skipped.
std::vector<std::string_view> LvmSplitFields(std::string_view line, std::string_view separators);

// A decimal byte count at the start of a field ("1048576B" reads 1048576):
// false when the field does not begin with a digit or overflows.
bool LvmParseSize(std::string_view field, uint64_t *pValue);

// "/dev/mapper/<VG>-<LV>" with every '-' of either name doubled, as the
// device mapper names the volume: false when it does not fit.
bool LvmDmPath(std::string_view vgName, std::string_view lvName, char *szBuf, int cbBuf);

// A path of the exact form "/dev/vg<number>" (the form this system gives
// its groups, and the only one that is ever removed whole).
bool LvmIsVgPath(const char *szPath);

// The readers of the tools' answers, each on the lines the tool printed
// (without their breaks), as the public function of the same name reads
// them after running the tool.

// VEXALvmPvSbEnum: the number of physical volumes, or -1.
int LvmPvSbListParse(const std::vector<std::string> &lines, LVM_PV_SB_LIST **ppList);

// VEXALvmVgSbEnum with each "vgs" line read by parseLine into a new record
// (0, or -1 to skip the line): the number of groups, or -1.
using LvmVgLineParseFn = std::function<int(const std::string &line, LVM_VG_SB *pVg)>;
int LvmVgSbListParse(const std::vector<std::string> &lines, const LvmVgLineParseFn &parseLine, LVM_VG_SB_LIST **ppList);

// VEXALvmVgSbLineParse without the listings of the group's volumes: 0, or -1.
int LvmVgSbFieldsParse(const char *szLine, int cbLine, LVM_VG_SB *pVg);

// VEXALvmVgSbEnumPv: 0, or -1.
int LvmVgPvNamesParse(const std::vector<std::string> &lines, VLIBC_SZ_LIST **ppPvList);

// VEXALvmVgSbEnumLv: 0, or -1.
int LvmVgLvListParse(const char *szVgPath, const std::vector<std::string> &lines, LVM_LV_INFO **ppLvList);

// VEXALvmGetLvpath: 0, or -1.
int LvmLvpathFind(const std::vector<std::string> &lines, const char *szPvDevice, char *szBuf, int cbBuf);

// VEXALvmLvUuidGet: 0, or -1.
int LvmLvUuidParse(const std::vector<std::string> &lines, char *szBuf, int cbBuf);

} // namespace storage::internal
