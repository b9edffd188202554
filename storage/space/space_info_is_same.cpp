// Whether two records stand for the same space, and the build state that
// one carries over to the other.
#include <cstring>

#include "space_int.h"

int VEXASpaceInfoIsSame(const SPACE_INFO *pA, const SPACE_INFO *pB)
{
    if (!pA || !pB) {
        return 0;
    }
    switch (pA->spaceType) {
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        return std::strcmp(pA->path, pB->path) == 0 ? 1 : 0;
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
        return std::strcmp(pA->reference, pB->reference) == 0 ? 1 : 0;
    default:
        return 0;
    }
}

void VEXASpaceBuildStatusMerge(SPACE_INFO *pTarget, const SPACE_INFO *pSource)
{
    if (!pTarget || !pSource) {
        return;
    }
    // A source that knows no flags of its own (a building file) keeps what
    // the arrays told of the target.
    if (pSource->statusFlags > 0) {
        pTarget->statusFlags = pSource->statusFlags;
    }
    pTarget->buildState = pSource->buildState;
    pTarget->task = pSource->task;
    pTarget->step = pSource->step;
    pTarget->progressDone = pSource->progressDone;
    pTarget->progressTotal = pSource->progressTotal;
    pTarget->builderPid = pSource->builderPid;
}
