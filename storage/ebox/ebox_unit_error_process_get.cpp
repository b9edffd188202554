// Whether any chip of a unit is in error-handling mode.
#include "ebox_int.h"
#include "vexa/ebox.h"

// Asks the unit's chips in turn and stops at the first in error-handling mode, while a chip that
// cannot tell ends the walk with 0 and the flag unwritten.
int VEXAEBoxUnitErrorProcessGet(EBOX_HANDLE *pUnit, int *pblErrorMode)
{
    if (!pUnit || !pblErrorMode) {
        return 1;
    }
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        if (!chip->ErrorProcessGet) {
            continue;
        }
        int errorMode = 0;
        if (chip->ErrorProcessGet(chip, &errorMode) != 1) {
            return 0;
        }
        if (errorMode) {
            *pblErrorMode = 1;
            return 1;
        }
    }
    *pblErrorMode = 0;
    return 1;
}
