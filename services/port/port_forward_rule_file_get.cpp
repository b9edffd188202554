/*
 * Returns the constant path of the port forward rules; callers must not free it.
 */
#include "port_int.h"

extern "C" const char *VLIBPortForwardRuleFileGet(void)
{
    return services::internal::kPortForwardRuleFile;
}
