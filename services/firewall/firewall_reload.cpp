/*
 * Reloads the rules in kFwRuleDir with the flag at 0.
 */
#include "firewall_int.h"

using namespace services::internal;

extern "C" int VLIBFirewallReload(void)
{
    const int flag = 0;
    return VLIBFirewallRulesReload(kFwRuleDir, &flag);
}
