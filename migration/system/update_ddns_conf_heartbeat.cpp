// The maker's DDNS service is kept alive by a heartbeat in the new release.
#include <cstring>

#include "system_int.h"
#include "vexa/migration.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

bool IsYes(const char *szValue)
{
    return szValue && std::strcmp(szValue, "yes") == 0;
}

} // namespace

int UpdateDDNSConfHeartbeat(void)
{
    vlibc::OwnedHash section(VLIBCSzHashAlloc(1024));
    if (!section) {
        MIGRATION_LOG("Out of memory");
        return 0;
    }
    // Only an account that is set up gets the heartbeat.
    if (VLIBCFileGetSection(kSystemDdnsConf, kDdnsVexamark, section.ptr()) > 0 &&
        !IsYes(VLIBCSzHashGetValue(section.get(), "enable_heartbeat"))) {
        VLIBCFileSetSectionValue(kSystemDdnsConf, kDdnsVexamark, "enable_heartbeat", "yes", kSystemDdnsPairFormat);
    }
    return 0;
}
