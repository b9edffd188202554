// The key maps of one old backup task: what every kind has, the local and
// the Amazon S3 repository and task keys, and the last run.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vexa/migration_step.h"
#include "vlibc/owner.h"

namespace migration::internal {

namespace {

// Whether the text is a decimal integer and nothing else: only such a
// text may stand unquoted as a JSON number.
bool IsDecimal(const char *text)
{
    if (!text || !*text) {
        return false;
    }
    // strtoll sets errno on overflow but never clears it, so an old error left there would reject
    // a good number.
    errno = 0;
    char *end = nullptr;
    std::strtoll(text, &end, 10);
    // "12x" stops at the x and 99999999999999999999 overflows; both are refused, and the callers
    // then use a default or leave the key out.
    return errno == 0 && *end == '\0';
}

// A JSON array made by one of the list converters, into the hash.
bool HashSetArray(VLIBC_SZ_HASH **ppHash, const char *szKey, const char *szList,
                  int (*toJson)(const char *, char **, int *))
{
    // The buffer starts out null with size 0, so the converter allocates it. A missing list is
    // passed as an empty one, which makes the key an empty array instead of leaving it out.
    vlibc::UniqueMalloc<char> json;
    int cbJson = 0;
    return toJson(szList ? szList : "", json.ptr(), &cbJson) == 0 && HashSet(ppHash, szKey, json.get());
}

} // namespace

// The link key is settled before the task hash is touched: the old task_id if there is one, else
// the host id with "_0" behind it. Without either the task is skipped. The keys are then set in
// one chain that stops at the first failure, leaving the earlier ones in the hash.
TaskConversion CommonTaskKeys(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppTask)
{
    std::string linkKey;
    if (const char *taskId = NonEmpty(pSection, "task_id")) {
        linkKey = taskId;
    } else {
        char hostId[MIGRATION_HOST_MAC_ID_SIZE];
        if (GetHostMacId(hostId) != 0) {
            return kTaskSkipped;
        }
        linkKey = std::string(hostId) + "_0";
    }
    const char *schedule = VLIBCSzHashGetValue(pSection, "schedule_id");
    const char *maxVersion = VLIBCSzHashGetValue(pSection, "maxConfVersion");
    // Values through HashSet stand unquoted in the JSON, so they are limited to booleans, arrays
    // and checked numbers; free text goes through HashSetString. With incrbkp "1" enable_delete
    // becomes false, and a schedule_id that is absent or not decimal becomes -1.
    const bool ok =
        HashSet(ppTask, "enable_thumb", FlagOffWhenZero(pSection, "vexaeabkp")) &&
        HashSetString(ppTask, "linkkey", linkKey.c_str()) &&
        HashSet(ppTask, "enable_delete", FlagDelete(pSection, "incrbkp")) &&
        HashSetArray(ppTask, "backup_folders", VLIBCSzHashGetValue(pSection, "bkp_folders"), BackupFoldersToJson) &&
        HashSetArray(ppTask, "backup_apps", VLIBCSzHashGetValue(pSection, "bkp_apps"), BackupAppsToJson) &&
        HashSet(ppTask, "sched_id", IsDecimal(schedule) ? schedule : "-1") &&
        HashSet(ppTask, "max_qcs_version", IsDecimal(maxVersion) ? maxVersion : "1") &&
        HashSetString(ppTask, "name", szTaskName) &&
        HashSet(ppTask, "enable_meta", FlagOffWhenZero(pSection, "metadatabkp"));
    return ok ? kTaskConverted : kTaskFailed;
}

TaskConversion LastRunStart(const char *szDate, const char *szResult, VLIBC_SZ_HASH **ppLast)
{
    char seconds[MIGRATION_SECONDS_TEXT_SIZE];
    // A date the old file holds in another form leaves no last run: the
    // task itself still converts.
    if (DateToSeconds(szDate, seconds) != 0) {
        return kTaskConverted;
    }
    return HashSet(ppLast, "start_time", seconds) && HashSetString(ppLast, "result", szResult) ? kTaskConverted
                                                                                               : kTaskFailed;
}

// A missing status or date is no failure: the task converts and the last-run hash stays untouched.
TaskConversion StatusLastRun(const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppLast)
{
    const char *status = NonEmpty(pSection, "last_bkp_status");
    const char *date = NonEmpty(pSection, "last_bkp_time");
    if (!status || !date) {
        return kTaskConverted;
    }
    // A status other than "0" and "4" counts as failed, also one that is not a number.
    const char *result = std::strcmp(status, "0") == 0 ? "done" : std::strcmp(status, "4") == 0 ? "cancel" : "failed";
    return LastRunStart(date, result, ppLast);
}

// Only an absent dest_directory falls back to the host id; an empty one is kept as an empty
// target_dir.
TaskConversion TargetDirOrHostId(const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppTask)
{
    if (const char *dir = VLIBCSzHashGetValue(pSection, "dest_directory")) {
        return HashSetString(ppTask, "target_dir", dir) ? kTaskConverted : kTaskFailed;
    }
    char hostId[MIGRATION_HOST_MAC_ID_SIZE];
    if (GetHostMacId(hostId) != 0) {
        return kTaskSkipped;
    }
    return HashSetString(ppTask, "target_dir", hostId) ? kTaskConverted : kTaskFailed;
}

// A missing dest_share skips the task before anything is set. A skip from CommonTaskKeys comes
// later, when the repository hash and target_dir are already filled, so the hashes are complete
// only with kTaskConverted.
TaskConversion ConvertLocalTask(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo,
                                VLIBC_SZ_HASH **ppTask, VLIBC_SZ_HASH **ppLast)
{
    const char *share = VLIBCSzHashGetValue(pSection, "dest_share");
    if (!share) {
        MIGRATION_LOG("Failed to [%s] Section of Local", szTaskName);
        return kTaskSkipped;
    }
    const char *dir = VLIBCSzHashGetValue(pSection, "dest_directory");
    // HashSet adds no quotes, so the fixed words carry their own.
    if (!HashSet(ppRepo, "trans_type", "\"local\"") || !HashSetString(ppRepo, "remote_share", share) ||
        !HashSet(ppRepo, "target_type", "\"share\"") ||
        !HashSetString(ppTask, "target_dir", dir ? dir : "LocalBackup")) {
        return kTaskFailed;
    }
    const TaskConversion common = CommonTaskKeys(szTaskName, pSection, ppTask);
    if (common != kTaskConverted) {
        if (common == kTaskSkipped) {
            MIGRATION_LOG("Failed to [%s] Section of Local", szTaskName);
        }
        return common;
    }
    if (!CopyStringIfPresent(pSection, "dest_id", ppTask, "krm4_dest_id") ||
        !CopyStringIfPresent(pSection, "dest_type", ppTask, "krm4_dest_type") ||
        !CopyStringIfPresent(pSection, "bkp_again_policy", ppTask, "krm4_bkp_again_policy")) {
        return kTaskFailed;
    }
    const char *result = NonEmpty(pSection, "last_bkp_result");
    const char *date = NonEmpty(pSection, "last_bkp_time");
    if (!result || !date) {
        return kTaskConverted;
    }
    // The old result is a status word: bit 30 a cancelled run, bit 31 a
    // failed one.
    const unsigned long bits = std::strtoul(result, nullptr, 16);
    // The word was read as hexadecimal, and the cancel bit is tested first: "40000000" gives
    // cancel, "80000000" failed, "c0000000" with both bits cancel, and "0" done.
    const char *word = (bits & (1ul << 30)) ? "cancel" : (bits & (1ul << 31)) ? "failed" : "done";
    return LastRunStart(date, word, ppLast);
}

TaskConversion ConvertS3Task(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo,
                             VLIBC_SZ_HASH **ppTask, VLIBC_SZ_HASH **ppLast)
{
    const char *key = VLIBCSzHashGetValue(pSection, "accesskey");
    const char *secret = VLIBCSzHashGetValue(pSection, "secretkey");
    const char *bucket = VLIBCSzHashGetValue(pSection, "bucket_name");
    if (!key || !secret || !bucket) {
        MIGRATION_LOG("Failed to [%s] Section of Amazon S3", szTaskName);
        return kTaskSkipped;
    }
    if (!HashSet(ppRepo, "trans_type", "\"aws_s3\"") || !HashSetString(ppRepo, "remote_key", key) ||
        !HashSetString(ppRepo, "remote_secret", secret) || !HashSetString(ppRepo, "remote_bucket", bucket) ||
        !HashSet(ppRepo, "target_type", "\"cloud\"")) {
        return kTaskFailed;
    }
    // The common keys are tried only if the target folder converted, so step holds the first
    // result that was not a success and one check serves both calls.
    TaskConversion step = TargetDirOrHostId(pSection, ppTask);
    if (step == kTaskConverted) {
        step = CommonTaskKeys(szTaskName, pSection, ppTask);
    }
    if (step != kTaskConverted) {
        if (step == kTaskSkipped) {
            MIGRATION_LOG("Failed to [%s] Section of Amazon S3", szTaskName);
        }
        return step;
    }
    // An absent ssh or RRS key gives false here, unlike enable_thumb and enable_meta, which are
    // true when their old key is absent.
    if (!HashSet(ppTask, "trans_encrypt", FlagOnUnlessZero(pSection, "ssh")) ||
        !HashSet(ppTask, "trans_is_rrs", FlagOnUnlessZero(pSection, "RRS"))) {
        return kTaskFailed;
    }
    // The old size is in bytes, the new one in whole mebibytes: "15728640" gives 15, and a
    // remainder is dropped. A missing or non-decimal size leaves trans_part_size unset.
    if (const char *size = VLIBCSzHashGetValue(pSection, "multipart_size"); IsDecimal(size)) {
        const long long mebibytes = std::strtoll(size, nullptr, 10) / 1048576;
        if (!HashSet(ppTask, "trans_part_size", std::to_string(static_cast<unsigned long long>(mebibytes)))) {
            return kTaskFailed;
        }
    }
    if (!CopyStringIfPresent(pSection, "bkp_again_policy", ppTask, "krm4_bkp_again_policy")) {
        return kTaskFailed;
    }
    return StatusLastRun(pSection, ppLast);
}

} // namespace migration::internal
