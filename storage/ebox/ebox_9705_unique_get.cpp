// The model name of a 9705 unit from the chip's "Unique".
#include "ebox_int.h"
#include "vexa/ebox.h"

const char *VEXAEBox9705UniqueGet(EBOX_HANDLE *pHandle)
{
    static constexpr storage::internal::EBoxModelName kNames[] = {
        {"QF3436rp", "Vexamark-QF3436rp"},
        {"QF3436", "Vexamark-QF3436"},
        {"QF635", "Vexamark-QF635"},
        {nullptr, nullptr},
    };
    return storage::internal::EBoxUniqueName(pHandle, kNames);
}
