// The DNS server that an older release kept for a joined domain becomes
// the static DNS list.
#include "net_int.h"
#include "step/step_int.h"
#include "vexa/dns.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"

using namespace migration::internal;

int UpdateDomainDns(void)
{
    // Room for any IPv6 address text (46 bytes with its NUL): a shorter
    // buffer would refuse a valid server and keep the key for ever.
    if (VLIBCFileIsRegFile(vlibc::kSystemSettings) != 1) {
        return 0;
    }
    char server[64] = "";
    const int got = VLIBCFileGetKeyValue(vlibc::kSystemSettings, "domain_dns", server, sizeof(server), 0);
    if (got < 0 && VLIBCErrorCodeGet() != VLIBC_ERR_BUFFER_TOO_SMALL) {
        // The settings could not be read: the key, if any, stays for a
        // later run.
        MIGRATION_LOG("failed to get domain_dns from %s" VLIBC_ERR_SUFFIX, vlibc::kSystemSettings, VLIBC_ERR_ARGS);
        return -1;
    }
    int ret = 0;
    if (got < 0) {
        // Longer than any address: no server to set.
        MIGRATION_LOG("failed to get domain_dns from %s" VLIBC_ERR_SUFFIX, vlibc::kSystemSettings, VLIBC_ERR_ARGS);
        ret = -1;
    } else if (got > 0 && server[0] != '\0') {
        ret = VLIBNetDNSSet(server);
    }
    // The key goes whatever became of its server, so that the step is done
    // once: a text that is no address would fail every later run alike.
    VLIBCFileRemoveKey(vlibc::kSystemSettings, "domain_dns");
    return ret;
}
