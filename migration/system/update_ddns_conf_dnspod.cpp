// A DNSPod account of an older release was kept under the provider's
// international domain; the new release knows it by its Chinese domain.
#include "system_int.h"
#include "vexa/migration.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

int UpdateDDNSConfDNSPod(void)
{
    vlibc::OwnedHash china(VLIBCSzHashAlloc(1024));
    vlibc::OwnedHash intl(VLIBCSzHashAlloc(1024));
    if (!china || !intl) {
        MIGRATION_LOG("Out of memory");
        return 0;
    }
    // An account under the Chinese domain is the converted one (or one the
    // user made): it is never overwritten.
    if (VLIBCFileGetSection(kSystemDdnsConf, kDdnsDnsPodChina, china.ptr()) != 0) {
        return 0;
    }
    if (VLIBCFileGetSection(kSystemDdnsConf, kDdnsDnsPodIntl, intl.ptr()) < 1) {
        return 0;
    }
    if (VLIBCSzHashSetValue(intl.ptr(), "provider", kDdnsDnsPodChina) < 0) {
        VLIBC_LOG_TEXT("[%s (%s:%d)] Failed to set hash for name %s\n", "UpdateDDNSConfDNSPod", kStepModule, __LINE__,
                       "provider");
        return 0;
    }
    // The account's other pairs go over as they were read, a carriage
    // return inside a value included, which ends no line for the readers.
    int added = AddReadSection(kSystemDdnsConf, kDdnsDnsPodChina, intl.get(), kSystemDdnsPairFormat);
    if (added == 0) {
        // A Chinese-domain section without a pair stands there already: it
        // takes the account, or the account would be lost with the removal
        // of the international section below.
        added = SetReadSection(kSystemDdnsConf, kDdnsDnsPodChina, intl.get(), kSystemDdnsPairFormat);
    }
    if (added < 1) {
        MIGRATION_LOG_INFO("UpdateDDNSConfDNSPod for %s Failed\n", kDdnsDnsPodChina);
        return 0;
    }
    VLIBCFileRemoveSection(kSystemDdnsConf, kDdnsDnsPodIntl);
    MIGRATION_LOG_INFO("UpdateDDNSConfDNSPod for %s Success\n", kDdnsDnsPodChina);
    return 0;
}
