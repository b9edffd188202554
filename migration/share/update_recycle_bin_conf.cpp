// The global recycle-bin switch of older releases becomes the recycle bin
// of every share and of the users' home share.
#include "share_int.h"
#include "vexa/migration.h"
#include "vexa/recycle.h"
#include "vexa/share.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

constexpr const char *kRecycleKey = "cifs_recycle_bin_enabled";

// Every share kind but clustered volumes, locked encrypted shares too.
constexpr int kRecycleShareTypes = VEXA_SHARE_TYPE_ORDINARY | VEXA_SHARE_TYPE_USB | VEXA_SHARE_TYPE_SATA |
                                   VEXA_SHARE_TYPE_ENC_LOCKED | VEXA_SHARE_TYPE_ENC_UNLOCKED;

bool SwitchAll()
{
    // Without a share database the listing would find no share and the
    // switch would be dropped with no share switched: the step fails and
    // changes nothing (not even the home share), so that a later run, with
    // the database rebuilt, does the work.
    if (!ShareDbFound()) {
        return false;
    }
    vlibc::OwnedList shares(VLIBCSzListAlloc(1024));
    if (!shares || VEXAShareEnumByType(shares.ptr(), kRecycleShareTypes) < 0) {
        return false;
    }
    if (VEXARecycleStatusSet("home", 1) != 0) {
        return false;
    }
    for (int i = 0; i < shares->count; ++i) {
        if (VEXARecycleStatusSet(VLIBCSzListGet(shares.get(), i), 1) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int UpdateRecycleBinConf(void)
{
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, kRecycleKey, "yes", 0) != 1) {
        VLIBCFileRemoveKey(vlibc::kSystemSettings, kRecycleKey);
        return 0;
    }
    // The key stays until every share is switched, so that the next run
    // walks them again; shares already on are left alone then.
    if (!SwitchAll()) {
        MIGRATION_LOG("Upgrade recycle bin conf failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    VLIBCFileRemoveKey(vlibc::kSystemSettings, kRecycleKey);
    return 0;
}
