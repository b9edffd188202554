// The configuration-update runner: which migration steps of a table apply
// to an appliance upgraded from a given build, at a given boot event.
#include <cstdint>

#include "updt/config_update.h"
#include "vexa/service.h"
#include "vexa/share.h"
#include "vlibc/log.h"

int ConfigUpdateRunSteps(uint32_t build, int event, const CONFIG_UPDATE_STEP *pTable)
{
    if (!pTable) {
        return -1;
    }
    // The steps start and stop services, and the service engine asks
    // whether the shares a service needs can be used. The engine lies below
    // the share library and never calls it: the share test is handed to it
    // here, the first place where both are in reach before any step runs.
    VLIBServiceShareAvailableSet(VEXAShareIsAvailable);
    bool failed = false;
    for (const CONFIG_UPDATE_STEP *row = pTable; row->step; ++row) {
        const bool eventMatches = event == CONFIG_UPDATE_EVENT_ALL || event == row->event;
        if (row->build == 0) {
            if (eventMatches && row->step() < 0) {
                VLIBC_LOG("failed to update config for version: %d", static_cast<int>(build));
                failed = true;
            }
            continue;
        }
        // A versioned step converts data of releases up to its own build.
        if (row->build < build || !eventMatches) {
            continue;
        }
        VLIBC_LOG("update config for version: %d", static_cast<int>(row->build));
        if (row->step() < 0) {
            VLIBC_LOG("failed to exec %d", static_cast<int>(row->build));
            failed = true;
        }
    }
    return failed ? -1 : 0;
}
