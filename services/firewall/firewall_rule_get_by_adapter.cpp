// An adapter's rule file: its policy and the rules that still make sense.
// A rule naming firewall services keeps only the services that exist; a
// rule left without any is dropped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "firewall_int.h"
#include "port/port_int.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace services::internal {

namespace {

// Text after one of these prefixes is a comma list of service names. Any other ports text passes
// through RuleServiceFilter unchanged.
constexpr std::string_view kServicePrefixes[] = {"SYS:", "RESERVED:"};

} // namespace

// With ssh and ftp in the service list, "SYS:ssh,gone,ftp" becomes "SYS:ssh,ftp", while "SYS:gone"
// returns false and leaves *pOut untouched.
bool RuleServiceFilter(const char *szPorts, const VEXA_FW_SERVICE *pServices, std::string *pOut)
{
    const std::string_view ports(szPorts);
    for (std::string_view prefix : kServicePrefixes) {
        if (ports.substr(0, prefix.size()) != prefix) {
            continue;
        }
        std::string kept(prefix);
        bool any = false;
        for (const std::string &name : PortSplit(ports.substr(prefix.size()), ",", true)) {
            // The cast only satisfies the signature: the lookup reads the list and changes
            // nothing.
            if (VLIBFirewallServiceFind(const_cast<VEXA_FW_SERVICE *>(pServices), name.c_str())) {
                kept += any ? "," : "";
                kept += name;
                any = true;
            }
        }
        if (!any) {
            return false;
        }
        *pOut = std::move(kept);
        return true;
    }
    *pOut = ports;
    return true;
}

// Rules are appended in the order the sections are listed. A malformed section is skipped, but a
// failed allocation ends the read with -1. Rules linked before that stay on pAdapter, so the
// caller must free the adapter on failure too.
int FwRuleFileRead(const char *szPath, const VEXA_FW_SERVICE *pServices, VEXA_FW_ADAPTER *pAdapter)
{
    vlibc::OwnedList sections(VLIBCSzListAlloc(0));
    if (!sections) {
        return -1;
    }
    const int count = VLIBCFileEnumSection(szPath, sections.ptr());
    if (count < 0) {
        return -1;
    }
    // Pointing at the link rather than the node lets the first rule and later ones be attached the
    // same way, and keeps rules the adapter already has.
    VEXA_FW_RULES **tail = &pAdapter->pRules;
    while (*tail) {
        tail = &(*tail)->next;
    }
    int rules = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = VLIBCSzListGet(sections.get(), i);
        // A fresh hash for each section, so a field missing here cannot be answered by an earlier
        // section.
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(512));
        if (!hash) {
            return -1;
        }
        const int fields = VLIBCFileGetSection(szPath, name.c_str(), hash.ptr());
        if (fields < 0) {
            VLIBC_LOG("failed to VLIBCFileGetSection, path: %s, section name: %s, nFields: %d, vexa_error=[%X]\n",
                      szPath, name.c_str(), fields, static_cast<unsigned>(VLIBCErrorCodeGet()));
            continue;
        }
        const VLIBC_SZ_HASH *h = hash.get();
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        if (name.rfind("ADAPTER", 0) == 0) {
            // Without the key the policy keeps its value, which is 0 from the calloc in
            // VLIBFirewallRuleGetByAdapter.
            if (const char *policy = VLIBCSzHashGetValue(h, "policy")) {
                pAdapter->policy = atoi(policy);
            }
            continue;
        }
        if (name.rfind("RULE", 0) != 0) {
            VLIBC_LOG("unknown section name=[%s]", name.c_str());
            continue;
        }
        const char *enabled = VLIBCSzHashGetValue(h, "enabled");
        const char *ports = VLIBCSzHashGetValue(h, "ports");
        const char *source = VLIBCSzHashGetValue(h, "source");
        const char *protocol = VLIBCSzHashGetValue(h, "protocol");
        const char *allow = VLIBCSzHashGetValue(h, "allow");
        if (!enabled || !ports || !source || !protocol || !allow) {
            VLIBC_LOG("Failed to get rule field");
            continue;
        }
        int id = 0;
        // "RULE_12" gives id 12. "RULES" passes the prefix test above but yields no number and is
        // skipped here.
        const int got = sscanf(name.c_str(), "RULE_%d", &id);
        if (got != 1) {
            VLIBC_LOG("Failed to parse id from '%s', ret = %d", name.c_str(), got);
            continue;
        }
        std::string kept;
        if (!RuleServiceFilter(ports, pServices, &kept)) {
            continue;
        }
        VEXA_FW_RULES *rule = nullptr;
        if (VLIBFirewallBufRuleInit(&rule) != 0) {
            return -1;
        }
        // The ports buffer is sized to the text it holds.
        char *text = static_cast<char *>(realloc(rule->szPorts, kept.size() + 1));
        if (!text) {
            // The rule is not linked yet, so freeing the adapter would miss it. A failed realloc
            // leaves the old buffer in place, and this call releases that as well.
            VLIBFirewallBufRuleFree(rule);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memcpy(text, kept.c_str(), kept.size() + 1);
        rule->szPorts = text;
        rule->id = id;
        rule->enabled = atoi(enabled) != 0 ? 1 : 0;
        rule->allow = atoi(allow);
        // Values below 1 and text without a number are raised to 1: "0" and "tcp" both give 1, "3"
        // stays 3.
        rule->protocol = atoi(protocol) < 1 ? 1 : atoi(protocol);
        // The source is bounded by its field: a longer one (a long list of
        // addresses) is cut there, and the rule and the services it names
        // stay.
        snprintf(rule->szSource, sizeof(rule->szSource), "%s", source);
        *tail = rule;
        tail = &rule->next;
        ++rules;
    }
    return rules;
}

} // namespace services::internal

using namespace services::internal;

// Returns the number of rules, and ownership of the adapter passes to the caller, who releases it
// with VLIBFirewallAdapterFree. On -1 *ppAdapter is left as it was.
extern "C" int VLIBFirewallRuleGetByAdapter(const char *szDir, const char *szAdapter, VEXA_FW_ADAPTER **ppAdapter)
{
    if (!szDir || !szAdapter || !ppAdapter) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    vlibc::Owned<VEXA_FW_ADAPTER, VLIBFirewallAdapterFree> adapter(
        static_cast<VEXA_FW_ADAPTER *>(calloc(1, sizeof(VEXA_FW_ADAPTER))));
    char path[256];
    // snprintf returns the length the full path needs, so a result of 256 or more means it was
    // cut. "/etc/firewall" with "eth0" needs 23 characters.
    const bool pathOk = snprintf(path, sizeof(path), "%s/%s.conf", szDir, szAdapter) < static_cast<int>(sizeof(path));
    if (!adapter || !pathOk || strlen(szAdapter) >= sizeof(adapter.get()->szName)) {
        if (!adapter) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        }
        VLIBC_LOG("Failed to enum firewall info of %s, errno=0x%X", szAdapter,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        VLIBC_ERR(VEXA_ERR_FIREWALL_RULE_READ);
        return -1;
    }
    // An adapter without a rule file is no error: the caller gets a zeroed adapter with no rules
    // and an empty name, since the name is filled in only below.
    if (access(path, F_OK) != 0) {
        *ppAdapter = adapter.release();
        return 0;
    }
    snprintf(adapter.get()->szName, sizeof(adapter.get()->szName), "%s", szAdapter);

    vlibc::Owned<VEXA_FW_SERVICE, VLIBFirewallServiceFree> services;
    VEXA_FW_SERVICE *list = nullptr;
    const int listed = VLIBFirewallServiceEnum(&list);
    // Ownership is taken before the count is looked at, so the list is freed on every path from
    // here.
    services.reset(list);
    int rules = -1;
    // An empty service list would make RuleServiceFilter drop every rule that names services, so
    // it counts as a failure.
    if (listed < 1) {
        VLIBC_LOG("Failed to enum services, ret=%d", listed);
    } else {
        rules = FwRuleFileRead(path, services.get(), adapter.get());
    }
    if (rules < 0) {
        // Logged first, because the next line replaces the error code that tells the cause.
        VLIBC_LOG("Failed to enum firewall info of %s, errno=0x%X", szAdapter,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        VLIBC_ERR(VEXA_ERR_FIREWALL_RULE_READ);
        return -1;
    }
    *ppAdapter = adapter.release();
    return rules;
}
