// A new static DNS server list.
#include "dns_int.h"
#include "vexa/dns.h"
#include "vlibc/log.h"

// Writes the server file before switching the mode, so a failed write leaves the mode as it was.
int VLIBNetDNSListSet(const VLIBC_SZ_LIST *pList)
{
    using namespace services::internal;
    VLIBC_CHECK_ARG(DnsServerListOk(pList), -1);
    if (DnsStaticListWrite(kDnsStatic, pList) != 0) {
        return -1;
    }
    return VLIBNetDNSModeSet("static");
}
