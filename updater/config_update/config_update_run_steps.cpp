// The configuration-update runner: which migration steps of a table apply
// to an appliance upgraded from a given build, at a given boot event.
#include <malloc.h>

#include <cstdint>

#include "updt/config_update.h"
#include "vexa/service.h"
#include "vexa/share.h"
#include "vlibc/log.h"

namespace {

// The steps read and rewrite files of megabytes one after the other (the
// account files, the task file), each freeing what it made. The C library
// would hand that memory back to the kernel and map it again for the next
// step, page by page, and on a virtual machine each page made costs more
// than the step's own work on it: what a step frees stays with the program
// for the next one. A block as large as the limit is still mapped on its
// own and handed back when freed.
void KeepFreedMemory()
{
    constexpr int kOwnMapping = 32 << 20;
    constexpr int kKeptFree = 64 << 20;
    mallopt(M_MMAP_THRESHOLD, kOwnMapping);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

} // namespace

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
    KeepFreedMemory();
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
