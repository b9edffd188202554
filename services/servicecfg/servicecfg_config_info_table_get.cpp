// The arrays of names a service file holds, with the type bit of each and
// the object that holds it.
#include "servicecfg_int.h"

namespace {

constexpr VEXA_SERVICECFG_CONFIG_INFO kConfigInfoTable[] = {
    {VEXA_SERVICECFG_VOLUME, "volume", "required_resource"},
    {VEXA_SERVICECFG_SHARE, "share", "required_resource"},
    {VEXA_SERVICECFG_UPSTART, "upstart", "init_job_map"},
    {VEXA_SERVICECFG_SYSV, "sysv", "init_job_map"},
    {VEXA_SERVICECFG_REQUIRED, "required_vexaservice", nullptr},
    {VEXA_SERVICECFG_CONFLICT, "conflict_vexaservice", nullptr},
    {VEXA_SERVICECFG_FIREWALL, "firewall_section_map", nullptr},
    {VEXA_SERVICECFG_CUSTOM, "custom", "required_resource"},
    {0, "", nullptr},
};

} // namespace

const VEXA_SERVICECFG_CONFIG_INFO *VLIBServicecfgConfigInfoTableGet(void)
{
    return kConfigInfoTable;
}
