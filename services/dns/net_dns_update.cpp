// Refreshes the resolver file from the source that the DNS mode selects.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "dns_int.h"
#include "net/net_int.h"
#include "vexa/ddns.h"
#include "vexa/dns.h"
#include "vexa/netservice.h"
#include "vexa/pppoe.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/file_read.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

namespace {

using namespace services::internal;

constexpr mode_t kResolvMode = 0644;

// A static list is staged only until the next refresh, whatever its end.
class StagingRemoval {
public:
    ~StagingRemoval() { unlink(kDnsStatic); }
};

// The file the mode selects, or nullptr when there is nothing to do.
const char *SourceChoose()
{
    if (DnsModeIsStatic(vlibc::kSystemSettings)) {
        return VLIBCFileIsRegFile(kDnsStatic) == 1 ? kDnsStatic : nullptr;
    }
    if (VLIBCFileIsRegFile(kDnsPppoe) == 1 && VLIBServicePPPoEStatusGet(0) != 0) {
        return kDnsPppoe;
    }
    if (VLIBCFileIsRegFile(kDnsDhcp) == 1) {
        if (VLIBCProcIsProcAlive(kDnsDhcpClient) == 1) {
            return kDnsDhcp;
        }
        // Servers of a lease that no client keeps any more are stale.
        unlink(kDnsDhcp);
    }
    return nullptr;
}

// The resolver file is replaced whole through a new file and a rename:
// resolvers of other processes never find it missing or half-written, and
// on any failure the old one stays.
bool ResolvReplace(const char *szSource)
{
    const std::optional<std::string> text = vlibc::ReadFile(szSource);
    vlibc::Rewrite rewrite;
    if (!text || rewrite.BeginNew(kDnsResolvConf, kResolvMode, 0, 0, VLIBC_HERE) != 0) {
        return false;
    }
    if (fwrite(text->data(), 1, text->size(), rewrite.Out()) != text->size()) {
        rewrite.Abandon();
        return false;
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

} // namespace

int VLIBNetDNSUpdate(void)
{
    const StagingRemoval staging;
    const char *source = SourceChoose();
    if (!source) {
        return 0;
    }
    if (vlibc::RunTool({"/usr/bin/diff", source, kDnsResolvConf}) == 0) {
        return 0;
    }
    {
        // Held only while the file is replaced: the daemons below take
        // their time and read the file themselves.
        const NetHostLock lock(VLIBC_LOCK_EX);
        if (!lock.Held()) {
            VLIBC_LOG("VLIBCFileLock failed." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        if (!ResolvReplace(source)) {
            VLIBC_LOG("copy %s form %s failed: %m", kDnsResolvConf, source);
            VLIBC_ERR(VEXA_ERR_DNS_COPY);
            return -1;
        }
    }
    VLIBServiceDDNSDaemonAction(VEXA_DDNS_DAEMON_HUP);
    VLIBNetService(VEXA_NET_SERVICE_RELAY, VEXA_NET_SERVICE_RELOAD, nullptr);
    return 0;
}
