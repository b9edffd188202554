// One DNS server as the whole static list.
#include "vexa/dns.h"
#include "vexa/net.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Puts one checked address into a temporary one-entry list and hands it to VLIBNetDNSListSet, so
// earlier static servers are replaced and the mode becomes static.
int VLIBNetDNSSet(const char *szServer)
{
    VLIBC_CHECK_ARG(((void *)0) != szServer && '\0' != szServer[0], -1);
    VLIBC_CHECK_ARG(0 != VLIBNetIPFamilyGet(szServer), -1);
    vlibc::OwnedList list(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!list || VLIBCSzListPush(list.ptr(), szServer) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return VLIBNetDNSListSet(list.get());
}
