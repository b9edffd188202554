// The switch to a new time zone: the zone file becomes "/etc/localtime", the
// zone name the system setting, its short text "/etc/TZ", the clock file
// names it with its daylight-saving flag, and the running process and the
// kernel take it on.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "time_int.h"
#include "vexa/time_settings.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/file_read.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace services::internal {

bool TimeZoneNameOk(const char *szZone)
{
    return szZone && *szZone && !strchr(szZone, '/') && strcmp(szZone, ".") != 0 && strcmp(szZone, "..") != 0;
}

int TimeZoneShortGet(const char *szList, const char *szZone, char *szShort, int cbShort)
{
    const int got = VLIBCFileGetKeyValue(szList, szZone, szShort, cbShort, 0);
    return got > 0 ? 1 : got;
}

} // namespace services::internal

using namespace services::internal;

namespace {

// The switch's messages name the public function, whichever step logs them.
#define ZONE_LOG(fmt, ...) VLIBC_LOG_TEXT("%s(%d): " fmt, "VEXAZoneSet", __LINE__ __VA_OPT__(, ) __VA_ARGS__)

constexpr size_t kZonePathBytes = 256;
constexpr int kShortZoneBytes = 80;
constexpr const char *kLocaltime = "/etc/localtime";
constexpr const char *kTzFile = "/etc/TZ";

// The zone file's bytes over "/etc/localtime", replaced whole: no reader
// ever sees half a zone, and a link at "/etc/localtime" is replaced, never
// written through.
bool CopyZoneFile(const std::string &zoneFile)
{
    const std::optional<std::string> bytes = vlibc::ReadFile(zoneFile.c_str());
    if (!bytes) {
        return false;
    }
    vlibc::UniqueFile old;
    vlibc::Rewrite rewrite;
    if (rewrite.OpenOrCreate(kLocaltime, "re", 0644, old, VLIBC_HERE) != 0) {
        return false;
    }
    if (fwrite(bytes->data(), 1, bytes->size(), rewrite.Out()) != bytes->size()) {
        rewrite.Abandon();
        return false;
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

// "/etc/TZ": the short zone text and a newline. Failures are only logged:
// the zone is already in force without it.
void WriteShortZone(const char *szShort)
{
    vlibc::UniqueFile old;
    vlibc::Rewrite rewrite;
    if (rewrite.OpenOrCreate(kTzFile, "re", 0644, old, VLIBC_HERE) != 0) {
        ZONE_LOG("fopen %s failed", kTzFile);
        return;
    }
    fprintf(rewrite.Out(), "%s\n", szShort);
    if (fflush(rewrite.Out()) != 0) {
        ZONE_LOG("fflush failed");
        rewrite.Abandon();
        return;
    }
    // Synced here, where its failure has a message of its own; the commit
    // then only renames.
    if (rewrite.Sync(VLIBC_HERE) != 0) {
        ZONE_LOG("fsync failed");
        return;
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        ZONE_LOG("fclose failed");
    }
}

// The clock file names the zone and its daylight-saving flag: -1 when it
// could not be written.
int WriteClockFile(const char *szZone, int blDaylight)
{
    vlibc::UniqueFile old;
    vlibc::Rewrite rewrite;
    if (rewrite.OpenOrCreate(kTimeClockFile, "re", 0644, old, VLIBC_HERE) != 0) {
        ZONE_LOG("fopen SZF_CLOCK_TMP failed");
        return -1;
    }
    fprintf(rewrite.Out(),
            blDaylight ? "ZONE=Timezone/%s\nUTC=true\nARC=false\n" : "ZONE=Timezone/%s\nUTC=false\nARC=false\n",
            szZone);
    const char *failed = nullptr;
    if (fflush(rewrite.Out()) != 0) {
        failed = "fflush failed";
    } else if (rewrite.Sync(VLIBC_HERE) != 0) {
        failed = "fsync failed";
    } else if (rewrite.Commit(VLIBC_HERE) != 0) {
        failed = "fclose failed";
    }
    if (failed) {
        ZONE_LOG("%s", failed);
        rewrite.Abandon();
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}

int SwitchZone(const char *szZone)
{
    if (!szZone) {
        ZONE_LOG("szZone input null");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The zone database no longer offers Kwajalein; Fiji shares its offset.
    const char *zone = strcmp(szZone, "Kwajalein") == 0 ? "Fiji" : szZone;

    // The name becomes part of a path: it must name a file of the zone
    // folder itself, never one reached through a separator or "..".
    const std::string zoneFile = std::string(kTimeZoneDir) + zone;
    if (!TimeZoneNameOk(zone) || zoneFile.size() >= kZonePathBytes || !VLIBCFileIsRegFile(zoneFile.c_str())) {
        ZONE_LOG("stat [%s] failed", zoneFile.c_str());
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!CopyZoneFile(zoneFile)) {
        const std::string copy = "cp " + zoneFile + " " + kLocaltime;
        ZONE_LOG("call system[%s] failed", copy.c_str());
        VLIBC_ERR(VEXA_ERR_TIME_ZONE_COPY);
        return -1;
    }
    if (VLIBCFileSetKeyValue(vlibc::kSystemSettings, "timezone", zone, "%s=\"%s\"\n") < 0) {
        ZONE_LOG("set key value failed for timezone [%s]", zone);
    }
    char shortZone[kShortZoneBytes];
    if (TimeZoneShortGet(kTimeZoneList, zone, shortZone, sizeof(shortZone)) == 1) {
        WriteShortZone(shortZone);
    } else {
        VLIBC_LOG_TEXT("%s (%d) Failed to get the short zone [%s] from [%s]", VLIBC_SRC_FILE, __LINE__, zone,
                       kTimeZoneList);
    }

    // The clock file's flag is the new zone's: the process loads the zone
    // file it just installed before the flag is read.
    tzset();
    if (WriteClockFile(zone, daylight ? 1 : 0) != 0) {
        return -1;
    }
    tzset();
    VPLATTimeZoneSet(static_cast<int>(timezone / 60), 0);
    return 1;
}

} // namespace

int VEXAZoneSet(const char *szZone)
{
    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, kTimeLockTimeoutSec) != 0) {
        ZONE_LOG("lock file failed");
        return -1;
    }
    const int ret = SwitchZone(szZone);
    VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
    return ret;
}
