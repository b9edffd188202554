// The release of a plug-in handle with its list and its table.
#include <cstdlib>

#include "plugin_int.h"

void VLIBPluginExit(PVEXA_PLUGIN pPlugin)
{
    if (!pPlugin) {
        return;
    }
    if (pPlugin->pScriptList) {
        VLIBCSzListFree(pPlugin->pScriptList);
    }
    if (pPlugin->pArgHash) {
        VLIBCSzHashFree(pPlugin->pArgHash);
    }
    free(pPlugin);
}
