// A step of stage bookkeeping for the callers that walk the stages of a
// layer change.
#include "vspace_int.h"

int VEXAVirtualSpaceStageCheck(int stage, int a, int b, int *pFlag, int *pOut)
{
    if (!pFlag || !pOut) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    switch (stage) {
    case 1:
        if (a != b) {
            return 1;
        }
        *pOut = 1;
        *pFlag = 1;
        return 0;
    case 2:
        if (*pFlag == 1) {
            return 1;
        }
        if (a == b) {
            *pFlag = 1;
        }
        return 0;
    case 3:
        if (a == b) {
            *pFlag = 1;
            return 1;
        }
        if (*pFlag) {
            *pOut = 1;
        }
        return 0;
    case 4:
        VLIBC_LOG("Unknown stage");
        return 0;
    default:
        return 0;
    }
}
