// Whether a host's chip heads its unit.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

// Compares the chip's EMID with EBOX_EMID_PRIMARY as text, so an EMID that cannot be read counts
// as not primary.
int VEXAEBoxIsPrimary(EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    char emid[storage::internal::kEBoxKeyBytes];
    return VEXAEBoxHostInfoDeviceEmidGet(&pHost->handle, emid, sizeof(emid)) == 1 &&
                   std::strcmp(emid, EBOX_EMID_PRIMARY) == 0
               ? 1
               : 0;
}
