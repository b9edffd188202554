// One network backup task of the older release: the rsync server it backs
// up to becomes its repository.
#include <cstring>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"

using namespace migration::internal;

namespace {

// Fills the keys that SameRepository compares, so tasks naming the same server, account and module
// end up sharing one repository. Missing values other than the module are stored as empty strings.
bool RepositoryKeys(const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo)
{
    const char *serverType = VLIBCSzHashGetValue(pSection, "server_type");
    // Only the exact value 0 selects rsync_qc; a section without server_type is treated as a plain
    // rsync server.
    const bool appliance = serverType && std::strcmp(serverType, "0") == 0;
    const char *ip = VLIBCSzHashGetValue(pSection, "bkp_ip");
    const char *server = NonEmpty(pSection, "bkp_server");
    const char *user = VLIBCSzHashGetValue(pSection, "bkp_auth_user");
    const char *pass = VLIBCSzHashGetValue(pSection, "server_pass2");
    return HashSet(ppRepo, "trans_type", appliance ? "\"rsync_qc\"" : "\"rsync\"") &&
           HashSet(ppRepo, "remote_rsync_compatible", appliance ? "false" : "true") &&
           HashSetString(ppRepo, "remote_ip", ip ? ip : "") &&
           HashSetString(ppRepo, "remote_addr", server ? server : (ip ? ip : "")) &&
           HashSetString(ppRepo, "remote_user", user ? user : "") &&
           HashSetString(ppRepo, "remote_pass", pass ? pass : "") &&
           HashSetString(ppRepo, "remote_share", VLIBCSzHashGetValue(pSection, "bkp_module")) &&
           HashSet(ppRepo, "target_type", "\"share\"") &&
           CopyStringIfPresent(pSection, "server_pass", ppRepo, "krm4_server_pass");
}

// These settings go to the task, so tasks that differ only in them can still share a repository.
bool TransferKeys(const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppTask)
{
    if (!HashSet(ppTask, "trans_compress", FlagOnUnlessZero(pSection, "compression")) ||
        !HashSet(ppTask, "trans_encrypt", FlagOnUnlessZero(pSection, "ssh")) ||
        !HashSet(ppTask, "trans_delta", FlagOnUnlessZero(pSection, "blockbkp"))) {
        return false;
    }
    // A limit is a number of the old file's own; anything else would not
    // read back as one.
    const char *limit = NonEmpty(pSection, "bandwidthlimit");
    // 512 is kept; 512k has three leading digits out of four characters, so no limit is set and
    // the task still converts.
    if (limit && std::strcmp(limit, "0") != 0 && std::strspn(limit, "0123456789") == std::strlen(limit) &&
        !HashSet(ppTask, "trans_bwlimit", limit)) {
        return false;
    }
    const char *version = VLIBCSzHashGetValue(pSection, "data_version");
    return HashSetString(ppTask, "data_version", version ? version : "krm_3_0") &&
           CopyStringIfPresent(pSection, "bkp_again_policy", ppTask, "krm4_bkp_again_policy") &&
           CopyStringIfPresent(pSection, "last_bkp_user", ppTask, "krm4_last_bkp_user");
}

} // namespace

// Stops at the first step that does not convert. CollectSection then drops the partly filled
// tables: a skipped task lets the next section go on, a failed one ends the file's conversion.
int ConvertVavAzidirTask(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo,
                         VLIBC_SZ_HASH **ppTask, VLIBC_SZ_HASH **ppLast)
{
    if (!szTaskName || !pSection || !ppRepo || !ppTask || !ppLast) {
        return -1;
    }
    // The module must be present because RepositoryKeys passes it on without a default.
    if ((!NonEmpty(pSection, "bkp_ip") && !NonEmpty(pSection, "bkp_server")) ||
        !VLIBCSzHashGetValue(pSection, "bkp_module")) {
        MIGRATION_LOG("Failed to [%s] Section of Network", szTaskName);
        return kTaskSkipped;
    }
    if (!RepositoryKeys(pSection, ppRepo)) {
        return kTaskFailed;
    }
    TaskConversion step = TargetDirOrHostId(pSection, ppTask);
    if (step == kTaskConverted) {
        step = CommonTaskKeys(szTaskName, pSection, ppTask);
    }
    // Logged here because CollectSection passes over a skipped task silently.
    if (step == kTaskSkipped) {
        MIGRATION_LOG("Failed to [%s] Section of Network", szTaskName);
    }
    if (step != kTaskConverted) {
        return step;
    }
    if (!TransferKeys(pSection, ppTask)) {
        return kTaskFailed;
    }
    // This result decides for the whole task, even with its repository and task tables already
    // filled.
    return StatusLastRun(pSection, ppLast);
}
