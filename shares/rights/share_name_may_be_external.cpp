// Whether a share of a name may be on an external device.
#include "rights_int.h"
#include "vexa/rights.h"

int ShareNameMayBeExternal(const char *szName, int *pType)
{
    if (!szName) {
        return 0;
    }
    const int type = ShareNameTypeGet(szName);
    if (pType) {
        *pType = type;
    }
    // Names of the USB and eSATA kinds, and every name on a model without
    // internal disks, carry one of these bits.
    constexpr int kExternalBits = 0x18;
    return (type & kExternalBits) != 0 || shares::internal::ShareMapEBoxIsSupported() ? 1 : 0;
}
