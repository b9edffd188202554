// VEXAEBoxUnitUniqueGet, one of the unit operations that are the primary chip's.
#include "ebox_int.h"
#include "vexa/ebox.h"

const char *VEXAEBoxUnitUniqueGet(EBOX_HANDLE *pUnit)
{
    return storage::internal::EBoxFirstChip<&EBOX_HANDLE::UniqueGet>(pUnit,
                                                                     static_cast<const char *>(EBOX_MODEL_UNKNOWN));
}
