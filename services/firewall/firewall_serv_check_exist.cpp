// Whether any rule of any adapter names a firewall service: a service that
// a rule names must not disappear under it.
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "firewall_int.h"
#include "port/port_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

namespace {

// Owns what scandir allocates: the array and each entry separately. A count of -1, at the start or
// after a failed scandir, skips the loop.
struct DirEntries {
    struct dirent **list = nullptr;
    int count = -1;
    ~DirEntries()
    {
        for (int i = 0; i < count; ++i) {
            free(list[i]);
        }
        free(list);
    }
};

bool IsDot(const char *szName)
{
    return strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0;
}

// 1 when the rule's service list names the service, 0 when not.
int RuleNames(const VEXA_FW_RULES *pRule, const char *szService)
{
    // Names are compared whole and with case. A rule holding plain port numbers names no service
    // and gives 0.
    const std::string_view ports(pRule->szPorts);
    for (std::string_view prefix : {std::string_view("SYS:"), std::string_view("RESERVED:")}) {
        if (ports.substr(0, prefix.size()) != prefix) {
            continue;
        }
        for (const std::string &name : PortSplit(ports.substr(prefix.size()), ",", true)) {
            if (name == szService) {
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

// Returns 1 at the first rule that names the service, 0 when none does and -1 on failure. The
// rules come through VLIBFirewallRuleGetByAdapter, which has already removed names that are not in
// the service list, so such a name gives 0 even if a file still holds it.
extern "C" int VLIBFirewallServCheckExist(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);

    DirEntries entries;
    entries.count = scandir(kFwRuleDir, &entries.list, nullptr, alphasort);
    int files = 0;
    // A failed scandir leaves the count at -1, so this loop does not run and the directory is
    // reported like an empty one.
    for (int i = 0; i < entries.count; ++i) {
        files += IsDot(entries.list[i]->d_name) ? 0 : 1;
    }
    if (files == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        VLIBC_LOG("No rule file in %s", kFwRuleDir);
        return -1;
    }
    for (int i = 0; i < entries.count; ++i) {
        const char *name = entries.list[i]->d_name;
        if (IsDot(name)) {
            continue;
        }
        // The adapter name is what stands before the suffix: "eth0.conf" gives "eth0". An entry
        // without it ends the whole check with -1 instead of being passed over.
        const char *suffix = strstr(name, ".conf");
        if (!suffix) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("Configure file should has suffix \".conf\"" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        const std::string adapterName(name, static_cast<size_t>(suffix - name));
        VEXA_FW_ADAPTER *adapter = nullptr;
        if (VLIBFirewallRuleGetByAdapter(kFwRuleDir, adapterName.c_str(), &adapter) < 0) {
            VLIBC_LOG("Failed to get rule from adaptor" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        // Frees the adapter on the early returns inside the loop as well as at the end of each
        // round.
        vlibc::Owned<VEXA_FW_ADAPTER, VLIBFirewallAdapterFree> owned(adapter);
        for (const VEXA_FW_RULES *rule = adapter->pRules; rule; rule = rule->next) {
            if (!rule->szPorts) {
                VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
                return -1;
            }
            // The enabled field is not consulted, so a disabled rule counts as well.
            if (RuleNames(rule, szService)) {
                return 1;
            }
        }
    }
    return 0;
}
