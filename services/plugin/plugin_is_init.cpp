// Whether a handle's script list was built.
#include "plugin_int.h"

int VLIBPluginIsInit(PVEXA_PLUGIN pPlugin)
{
    return pPlugin ? pPlugin->blInit : 0;
}
