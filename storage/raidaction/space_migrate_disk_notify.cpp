// Telling the program that drives a migration how it goes.
#include "raidaction_int.h"
#include "task/task_int.h"

void VEXASpaceMigrateDiskNotify(const SPACE_MIGRATE_REQUEST *pRequest, int code, const char *szText)
{
    if (pRequest) {
        storage::internal::TaskListNotify(pRequest->pfnProgress, code, szText,
                                          pRequest->pSpace ? pRequest->pSpace->reference : nullptr);
    }
}
