// The firewall's service list: the built-in services in table order, then
// every service section of the port definition files, each put at the head
// of the list. A service whose ports cannot be had is logged and left out;
// the list itself fails only without a place to put it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "firewall_int.h"
#include "port/port_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace services::internal {

int FwSupportKeyOn(const char *szKey)
{
    return VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, szKey, "yes", 1);
}

// "111,2049,892" pushes three entries. A range such as "3240-3259" fails because the dash is no
// digit, and so does an empty entry. Entries pushed before a bad one stay on the list, so the
// caller has to discard it.
int FwServicePortsParse(const char *szPorts, VLIBC_SZ_LIST **ppList)
{
    for (const std::string &port : PortSplit(szPorts, ",", false)) {
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("illegal ports number, port=%s", port.c_str());
            return -1;
        }
        if (VLIBCSzListPush(ppList, port.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}

int FwServicePortListConvert(const VEXA_SERVICE_CONF_PORT *pList, int *pProtocol, VLIBC_SZ_LIST **ppList)
{
    // SectionServiceGet passes the destination list without testing it, so a section that has none
    // fails here and is left out.
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *pProtocol = VLIBFirewallProtocolGet(pList->protocol);
    for (const VEXA_SERVICE_CONF_PORT *p = pList; p; p = p->next) {
        // The firewall opens one protocol code for all ports of a service.
        if (*pProtocol == VEXA_FW_PROTO_NONE || p->protocol != pList->protocol) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        char text[32];
        // The smaller number goes first whichever way the definition gives them: begin 5010 and
        // end 5000 become "5000-5010".
        if (p->is_range) {
            snprintf(text, sizeof(text), "%d-%d", p->begin < p->end ? p->begin : p->end,
                     p->begin < p->end ? p->end : p->begin);
        } else {
            // For a single port the end field is ignored.
            snprintf(text, sizeof(text), "%d", p->begin);
        }
        if (VLIBCSzListPush(ppList, text) < 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace services::internal

using namespace services::internal;

namespace {

using Service = vlibc::Owned<VEXA_FW_SERVICE, VLIBFirewallServiceFree>;

// Gives an empty Service on failure, so callers test it before use. pDstPorts is allocated here
// for every service; pSrcPorts stays null until a source part needs it.
Service NewService()
{
    Service s(static_cast<VEXA_FW_SERVICE *>(calloc(1, sizeof(VEXA_FW_SERVICE))));
    if (!s) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Out of memory");
        return s;
    }
    s.get()->pDstPorts = VLIBCSzListAlloc(0);
    if (!s.get()->pDstPorts) {
        s.reset();
    }
    return s;
}

// The size comes from the array type, so it cannot disagree with the field. Null becomes an empty
// string, and longer text is cut to N-1 characters.
template <size_t N> void Put(char (&field)[N], const char *szText)
{
    snprintf(field, N, "%s", szText ? szText : "");
}

// One part (source or destination) of a built-in row: 1 with its ports, 0
// when the row is to be left out without a word, -1 on failure (logged).
int BuiltinPartGet(const FwBuiltinRow &row, const FwBuiltinPorts &part, const char *szWhich, VLIBC_SZ_LIST **ppList)
{
    // Fixed text takes precedence; the port function is called only when there is none.
    if (part.szPorts) {
        if (FwServicePortsParse(part.szPorts, ppList) != 0) {
            VLIBC_LOG("Failed to parse %s ports in firewall services: %s", szWhich, row.szId);
            return -1;
        }
        return 1;
    }
    if (!part.fn) {
        VLIBC_LOG("No specified %s ports in firewall services: %s", szWhich, row.szId);
        return -1;
    }
    const int listed = part.fn(ppList);
    if (listed < 0) {
        VLIBC_LOG("Failed to enum %s ports in firewall services: %s", szWhich, row.szId);
        return -1;
    }
    // The number of ports is reduced to yes or no: the 2 that FtpPortGet returns for its control
    // port and passive range becomes 1.
    return listed > 0 ? 1 : 0;
}

// An unsupported service is still returned, with supported at 0. A part without ports or a failed
// step gives an empty Service, which Push passes over. szTitle and szDesc stay empty, since a row
// carries only keys.
Service BuiltinServiceGet(const FwBuiltinRow &row)
{
    Service s = NewService();
    if (!s) {
        return s;
    }
    VEXA_FW_SERVICE *svc = s.get();
    Put(svc->szName, row.szId);
    svc->supported = row.szSupportKey ? FwSupportKeyOn(row.szSupportKey) : 1;
    svc->port_forward = row.portForward;
    Put(svc->szTitleKeySection, row.szTitleSection);
    Put(svc->szTitleKey, row.szTitleKey);
    Put(svc->szDescKeySection, row.szDescSection);
    Put(svc->szDescKey, row.szDescKey);
    if (row.src.protocol != VEXA_FW_PROTO_NONE) {
        svc->srcProtocol = row.src.protocol;
        svc->pSrcPorts = VLIBCSzListAlloc(0);
        // Anything but 1 drops the service, so both a silent 0 and a logged -1 end here.
        if (!svc->pSrcPorts || BuiltinPartGet(row, row.src, "src", &svc->pSrcPorts) != 1) {
            s.reset();
            return s;
        }
    }
    svc->dstProtocol = row.dst.protocol;
    if (BuiltinPartGet(row, row.dst, "dst", &svc->pDstPorts) != 1) {
        s.reset();
    }
    return s;
}

// The support key belongs to the whole definition file, so all its sections share it. Unlike
// built-in rows, sections may bring their own title and description text.
Service SectionServiceGet(const VEXA_SERVICE_CONF &conf, const VEXA_SERVICE_CONF_SECTION &section)
{
    Service s = NewService();
    if (!s) {
        return s;
    }
    VEXA_FW_SERVICE *svc = s.get();
    // Put would cut a long name, but rules find services by the full name, and a cut one could
    // fail to match or match another. The service is refused instead.
    if (snprintf(svc->szName, sizeof(svc->szName), "%s", section.szName) >= static_cast<int>(sizeof(svc->szName))) {
        VLIBC_LOG("Service name too long for firewall services: %s", section.szName);
        s.reset();
        return s;
    }
    svc->supported = conf.szSupportKey[0] ? FwSupportKeyOn(conf.szSupportKey) : 1;
    svc->port_forward = section.port_forward;
    Put(svc->szTitleKeySection, section.szTitleKeySection);
    Put(svc->szTitleKey, section.szTitleKey);
    Put(svc->szTitle, section.szTitle);
    Put(svc->szDescKeySection, section.szDescKeySection);
    Put(svc->szDescKey, section.szDescKey);
    Put(svc->szDesc, section.szDesc);
    // Source ports are optional, and without them pSrcPorts stays null.
    if (section.pSrcPorts) {
        svc->pSrcPorts = VLIBCSzListAlloc(0);
        if (!svc->pSrcPorts || FwServicePortListConvert(section.pSrcPorts, &svc->srcProtocol, &svc->pSrcPorts) != 0) {
            VLIBC_LOG("Failed to parse section [%s] src ports for firewall services, vexaerr=" VLIBC_ERR_SUFFIX,
                      section.szName, VLIBC_ERR_ARGS);
            s.reset();
            return s;
        }
    }
    if (FwServicePortListConvert(section.pDstPorts, &svc->dstProtocol, &svc->pDstPorts) != 0) {
        VLIBC_LOG("Failed to parse section [%s] dst ports for firewall services, vexaerr=" VLIBC_ERR_SUFFIX,
                  section.szName, VLIBC_ERR_ARGS);
        s.reset();
    }
    return s;
}

// Each service goes in front, so the list ends up in reverse order of the calls: pushing telnet
// and then ssh leaves ssh before telnet. An empty service is neither linked nor counted.
void Push(VEXA_FW_SERVICE **ppList, Service service, int *pCount)
{
    if (service) {
        service.get()->next = *ppList;
        *ppList = service.release();
        ++*pCount;
    }
}

} // namespace

// *ppList must be null or a valid list on entry, because new services are linked in front of what
// it holds. The count covers only the services added by this call. A section with the same name as
// a built-in service comes earlier in the list, so VLIBFirewallServiceFind returns the section's
// one.
extern "C" int VLIBFirewallServiceEnum(VEXA_FW_SERVICE **ppList)
{
    if (!ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    int count = 0;
    for (int i = 0; i < kFwBuiltinServiceCount; ++i) {
        Push(ppList, BuiltinServiceGet(kFwBuiltinServices[i]), &count);
    }
    vlibc::Owned<VEXA_SERVICE_CONF, VLIBServiceConfFree> confs;
    VEXA_SERVICE_CONF *list = nullptr;
    VLIBServiceConfEnum(&list, VEXA_SERVICE_CONF_DIR_SYSTEM | VEXA_SERVICE_CONF_DIR_LOCAL);
    // If no definitions were found the list is null, the loop does not run, and the built-in
    // services alone are returned.
    confs.reset(list);
    for (const VEXA_SERVICE_CONF *conf = confs.get(); conf; conf = conf->next) {
        for (const VEXA_SERVICE_CONF_SECTION *section = conf->pSections; section; section = section->next) {
            Push(ppList, SectionServiceGet(*conf, *section), &count);
        }
    }
    return count;
}
