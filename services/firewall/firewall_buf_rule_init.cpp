/*
 * Allocates one zeroed rule with a zeroed ports buffer and hands it over only when both
 * allocations succeed.
 */
#include <cstdlib>

#include "vexa/firewall.h"
#include "vlibc/log.h"

extern "C" int VLIBFirewallBufRuleInit(VEXA_FW_RULES **ppRule)
{
    // The caller's pointer must start out null, so a rule it already holds is not overwritten and
    // leaked.
    if (!ppRule || *ppRule) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad parameters" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    auto *rule = static_cast<VEXA_FW_RULES *>(calloc(1, sizeof(VEXA_FW_RULES)));
    if (!rule) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Fail to allocate VEXA_FW_RULES structure" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    rule->szPorts = static_cast<char *>(calloc(1, VEXA_FW_PORTS_SIZE));
    if (!rule->szPorts) {
        // Nothing else points at the rule yet.
        free(rule);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate memory." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    *ppRule = rule;
    return 0;
}
