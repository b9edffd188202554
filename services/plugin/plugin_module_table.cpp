// The module types that offer plug-ins, with the plug-in interface version
// of each: a script must state the same major and at most the same minor.
#include "vexa/plugin.h"

extern "C" const VEXA_PLUGIN_MODULE VEXAPluginModuleTable[] = {
    {"share", 2, 0}, {"user", 1, 0},           {"service", 1, 0},    {"net", 1, 0},
    {"group", 1, 0}, {"task_scheduler", 1, 0}, {"cms_client", 1, 0}, {"dirsvs", 1, 0},
    {"krm", 1, 0},   {"volume", 1, 0},         {"", -1, -1},
};
