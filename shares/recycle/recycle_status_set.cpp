// Switching a share's recycle bin: the bit of the stored share changed and
// applied through the share update.
#include <strings.h>

#include "update/update_int.h"
#include "vexa/recycle.h"
#include "vexa/share.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;

constexpr char kHomeShare[] = "home";

int Switch(const char *szShare, int on, int (*get)(const VEXA_SHARE *, int *), int (*set)(VEXA_SHARE *, int))
{
    VEXA_SHARE *raw = nullptr;
    const int rc = VEXAShareGet(szShare, &raw);
    const OwnedShare share(raw);
    int current = 0;
    if (rc != 0 || !share || get(share.get(), &current) != 0) {
        return -1;
    }
    const int wanted = on == 1 ? 1 : 0;
    if (wanted == current) {
        return 0;
    }
    // The share as read is the stored share the update compares with; the
    // changed record differs in the one bit and shares its texts.
    VEXA_SHARE changed = *share.get();
    if (set(&changed, on) != 0) {
        return -1;
    }
    return shares::internal::ShareUpdateFrom(*share.get(), changed) == 0 ? 0 : -1;
}

} // namespace

int VEXARecycleStatusSet(const char *szShare, int on)
{
    VLIBC_CHECK_ARG(((void *)0) != szShare, -1);
    if (strcasecmp(szShare, kHomeShare) == 0) {
        return VEXAHomeRecycleBinSet(on);
    }
    return Switch(szShare, on, VEXAShareRecycleStatusGet, VEXAShareRecycleStatusSet);
}

int VEXARecycleAdminOnlyStatusSet(const char *szShare, int on)
{
    VLIBC_CHECK_ARG(((void *)0) != szShare, -1);
    if (strcasecmp(szShare, kHomeShare) == 0) {
        return 0;
    }
    return Switch(szShare, on, VEXAShareRecycleAdminOnlyStatusGet, VEXAShareRecycleAdminOnlyStatusSet);
}
