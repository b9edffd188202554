// What the join stages share: their files and tools, the texts of the
// files they write, and the readers of the tools' answers.
#pragma once

#include <string>
#include <string_view>

#include "vexa/join.h"
#include "wins/wins_int.h"

namespace shares::internal {

inline constexpr char kSmbAdsPath[] = "/usr/vexa/etc/smb.ads";
inline constexpr char kSmbConfBakPath[] = "/usr/vexa/etc/smb.conf.bak";
inline constexpr char kKrb5ConfPath[] = "/etc/krb5.conf";
inline constexpr char kAdsInfoPath[] = "/usr/vexa/etc/private/adsinfo";
inline constexpr char kWorkgroupPath[] = "/usr/vexa/etc/private/workgroup";
inline constexpr char kLastJoinInfoPath[] = "/usr/vexa/etc/private/last_join_info";
inline constexpr char kSyncDcTimeTool[] = "/usr/vexa/bin/vexasyncdctime";
inline constexpr char kDcTestTool[] = "/usr/vexa/bin/vexadctest";

// The stage names of the state file.
inline constexpr char kStageJoin[] = "VEXAWinJoin1";
inline constexpr char kStageAds[] = "WINIAdsJoin";
inline constexpr char kStageRpc[] = "WININt4Join";
inline constexpr char kStageAdsSetConf[] = "WINIAdsJoinSetConf";
inline constexpr char kStageCheckAndJoin[] = "WINICheckAndJoinDomain";
inline constexpr char kStageKrb5[] = "WINIDoKrb5Login";
inline constexpr char kStageWorkgroup[] = "WINIWorkgroup";
inline constexpr char kErrorSystem[] = "Error System.";

// The realm, NetBIOS name and controller list of the context pass the
// domain-name rule before any of them is written to a file; a failure is
// logged with the name.
bool JoinNamesAreValid(const VEXA_WIN_JOIN &join);

// The text of smb.ads for one attempt. `netbiosName` is smb.conf's
// "netbios name" (used with clustering).
std::string SmbAdsText(const VEXA_WIN_JOIN &join, bool ads, bool signing, bool clustering,
                       const std::string &netbiosName);
// The text of krb5.conf.
std::string Krb5ConfText(const VEXA_WIN_JOIN &join, bool explicitList, bool kdcLookup);

// The domain's name in `nmblookup -A` output: the first word (after the
// line's first byte) of a line holding "#1c$ - #GROUP$" that is not
// "INet~Services". False when none.
bool NmbStatusWorkgroupParse(std::string_view output, std::string &name);
// "Realm" of the ADS information query's answer ("Realm: X" or "Realm=X"),
// trimmed. False when absent.
bool AdsInfoRealmParse(std::string_view output, std::string &realm);
// The name of the workgroup file's first line ("Workgroup: NAME"). False
// when the line has no blank or no name.
bool WorkgroupLineParse(std::string_view line, std::string &name);

// Whether a controller list leaves the controller to be found (empty, or
// holding "*").
bool ControllerListAsksDiscovery(const char *szList);
// The domain's NetBIOS name as the controllers of the list answer it.
bool WorkgroupLookup(char *szOut, size_t cbOut, const char *szList);
// Whether the last controller that "domain_info" recorded under the keys,
// within the last seconds, leaves its SMB port unanswered (logged).
bool RecentControllerUnreachable(const char *szServerKey, const char *szTimeKey);

} // namespace shares::internal
