// The steps of the port conflict check: comparing port texts, the ports of
// the system's own services, and the ports in use with those that skipped
// services own taken out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port_int.h"
#include "vexa/ftputil.h"
#include "vexa/vhost.h"
#include "vhost/vhost_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace services::internal {

// Equal ends make a single-port entry, which PortEntryNew stores with end 0. Each entry goes to
// the head, so the list holds the conflicts in reverse order of discovery, and it belongs to the
// caller.
int PortInRangeAdd(int low, int high, VEXA_SERVICE_CONF_PORT **ppConflict)
{
    PortSpan span{low, high, low != high};
    VEXA_SERVICE_CONF_PORT *entry = PortEntryNew(VEXA_SERVICE_PORT_SRC, VEXA_SERVICE_PROTO_ALL, span);
    if (!entry) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Out of memory");
        return -1;
    }
    entry->next = *ppConflict;
    *ppConflict = entry;
    return 0;
}

// The overlap runs from the higher low end to the lower high end: 8000-8100 against 8080-9000
// gives 8080-8100. For 80 against 443 the low end 443 exceeds the high end 80, so nothing is
// added.
int PortListRangeConflict(const PortSpan &candidate, const PortSpan &other, VEXA_SERVICE_CONF_PORT **ppConflict)
{
    const int low = std::max(candidate.low, other.low);
    const int high = std::min(candidate.high, other.high);
    if (low > high) {
        return 0;
    }
    return PortInRangeAdd(low, high, ppConflict) == 0 ? 1 : -1;
}

int PortListConflict(const std::vector<std::string> &candidates, const char *szOther,
                     VEXA_SERVICE_CONF_PORT **ppConflict)
{
    // The whole other list is parsed before any comparison, so a malformed entry in it leaves the
    // conflict list unchanged. An empty szOther is malformed too, as PortSplit keeps its one empty
    // piece. A malformed candidate is noticed only on its turn, when earlier conflicts may already
    // be in the list.
    std::vector<PortSpan> others;
    for (const std::string &text : PortSplit(szOther, ",", false)) {
        PortSpan span;
        if (!PortSpanParse(text, '-', &span)) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("illegal ports number, port=%s", szOther);
            return -1;
        }
        others.push_back(span);
    }
    int conflict = 0;
    for (const std::string &text : candidates) {
        PortSpan candidate;
        if (!PortSpanParse(text, ':', &candidate)) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("illegal ports number, port=%s", text.c_str());
            return -1;
        }
        for (const PortSpan &other : others) {
            // A single port, or the overlap of two ranges: the overlap of
            // the two spans is what conflicts in every case.
            const int ret = PortListRangeConflict(candidate, other, ppConflict);
            if (ret < 0) {
                return -1;
            }
            // Here ret is 0 or 1, so a conflict once found stays set while the loops go on to
            // collect the rest.
            conflict |= ret;
        }
    }
    return conflict;
}

namespace {

// A port setting: 1 with the port, 0 when absent or empty, -1 when it cannot
// be read or is no port.
int SettingPortGet(const char *szKey, int *pPort)
{
    char value[32];
    const int got = VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, value, sizeof(value), 0);
    if (got < 0) {
        VLIBC_LOG("Failed to get [%s] info from [%s].", szKey, vlibc::kSystemSettings);
        return -1;
    }
    if (got <= 1) {
        return 0;
    }
    // PortNumberParse writes the port only on success, so *pPort keeps its old value whenever the
    // result is not 1.
    return VLIBServiceConfPortCheck(value) && PortNumberParse(value, pPort) ? 1 : -1;
}

// A local entry is enough, because VLIBPortRangeAdd copies the numbers into a node of its own.
// Marking it as a range keeps that function from replacing the end with the begin; the stored node
// gets its own flag from its final ends.
int AddSpan(VEXA_PORT_RANGE *pSet, int low, int high)
{
    VEXA_SERVICE_CONF_PORT entry{};
    entry.is_range = 1;
    entry.begin = low;
    entry.end = high;
    return VLIBPortRangeAdd(pSet, &entry);
}

struct ServiceKey {
    const char *szService;
    const char *szKey;
};

// Services with one port setting each; ftp is handled apart because it combines three settings.
constexpr ServiceKey kServiceKeys[] = {
    {"http", "httpport"},
    {"dms", "admin_port"},
    {"dms_https", "secure_admin_port"},
    {"webdav_http", "WebDavPort"},
    {"webdavs_https", "secure_WebDavPort"},
    {"syslog_server", "syslogport"},
};

} // namespace

// A service that is neither ftp nor in the table adds nothing and returns 0, the same result as a
// setting that is absent.
int GetServicePort(const char *szService, VEXA_PORT_RANGE *pSet)
{
    if (strcmp(szService, "ftp") == 0) {
        int control = 0;
        int low = 0;
        int high = 0;
        // All three settings are read before any is added, so an unreadable one leaves the set
        // unchanged.
        const int gotControl = SettingPortGet("ftpport", &control);
        const int gotLow = SettingPortGet("ftplowport", &low);
        const int gotHigh = SettingPortGet("ftphighport", &high);
        if (gotControl < 0 || gotLow < 0 || gotHigh < 0) {
            return -1;
        }
        if (gotControl == 1 && AddSpan(pSet, control, control) != 0) {
            return -1;
        }
        // The passive range counts only when both ends are set; one end alone is ignored.
        if (gotLow == 1 && gotHigh == 1) {
            // "0" stands for the default passive range, as in the firewall.
            if ((low == 0 || high == 0) && VEXAFTPDefaultPasvPortGet(&low, &high) != 0) {
                return -1;
            }
            // Tested after the defaults are filled in. Unlike PortSpanParse, which swaps reversed
            // ends, this refuses them; the control port may already be in the set by then.
            if (high < low) {
                VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
                VLIBC_LOG("illegal ports number, port=%d:%d", low, high);
                return -1;
            }
            return AddSpan(pSet, low, high);
        }
        return 0;
    }
    for (const ServiceKey &row : kServiceKeys) {
        if (strcmp(szService, row.szService) != 0) {
            continue;
        }
        int port = 0;
        const int got = SettingPortGet(row.szKey, &port);
        // 0 and -1 mean the same to this function's caller, so they are passed on as they are.
        if (got <= 0) {
            return got;
        }
        return AddSpan(pSet, port, port);
    }
    return 0;
}

// One slot for each port of the range, 10 for 5000 to 5009, is enough since
// VLIBNetGetPortUsedInRange stores a port once. This needs low <= high. The array belongs to
// *pUsed, and *pCount goes in as capacity and comes out as the number found.
int PortUsedGet(int low, int high, int protocol, vlibc::UniqueMalloc<int> *pUsed, int *pCount)
{
    pUsed->reset(static_cast<int *>(calloc(static_cast<size_t>(high - low + 1), sizeof(int))));
    if (!*pUsed) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("out of memory!!");
        return -1;
    }
    *pCount = high - low + 1;
    // Any protocol other than TCP passes 0, so a caller that wants both protocols needs a call for
    // each.
    return VLIBNetGetPortUsedInRange(pUsed->get(), pCount, low, high,
                                     protocol == VEXA_SERVICE_PROTO_TCP ? VEXA_PORT_USED_TCP : 0);
}

// Compacts in place: kept never overtakes i, so no unread entry is overwritten and the order
// stays. Clearing 6000 from 5000, 6000, 7000 leaves 5000, 7000 and a count of 2; slots past the
// count are stale.
void PortUsedClear(int *pUsed, int *pCount, int port)
{
    int kept = 0;
    for (int i = 0; i < *pCount; ++i) {
        if (pUsed[i] != port) {
            pUsed[kept++] = pUsed[i];
        }
    }
    *pCount = kept;
}

// A null list clears nothing. A malformed entry is skipped rather than reported, so its ports stay
// counted as used.
void PortUsedClearByList(int *pUsed, int *pCount, const VLIBC_SZ_LIST *pPorts)
{
    for (int i = 0; pPorts && i < pPorts->count; ++i) {
        PortSpan span;
        if (!PortSpanParse(VLIBCSzListGet(pPorts, i), '-', &span)) {
            continue;
        }
        int kept = 0;
        for (int j = 0; j < *pCount; ++j) {
            if (pUsed[j] < span.low || pUsed[j] > span.high) {
                pUsed[kept++] = pUsed[j];
            }
        }
        *pCount = kept;
    }
}

namespace {

// The "Listen" ports of a virtual-host file, at most maxVhost: the number,
// or -1 (VEXA_ERR_PORT_VHOST_READ).
int VHostPortsRead(const char *szFile, int maxVhost, std::vector<int> *pPorts)
{
    // VEXAVHostPortGet writes into the vector's storage, so it must be sized first, and maxVhost
    // must not be negative. The resize below then cuts the unused zeros, which would otherwise
    // look like port 0.
    pPorts->assign(static_cast<size_t>(maxVhost), 0);
    const int n = VEXAVHostPortGet(szFile, pPorts->data(), maxVhost);
    if (n < 0) {
        VLIBC_ERR(VEXA_ERR_PORT_VHOST_READ);
        VLIBC_LOG("VEXAVHostPortGet() failed!! file[%s]", szFile);
        return -1;
    }
    pPorts->resize(static_cast<size_t>(n));
    return n;
}

} // namespace

// Both ends of the range count, and a file without ports gives 0.
int VHostPortConflict(const char *szFile, int maxVhost, int low, int high)
{
    std::vector<int> ports;
    if (VHostPortsRead(szFile, maxVhost, &ports) < 0) {
        return -1;
    }
    for (int port : ports) {
        if (port >= low && port <= high) {
            return 1;
        }
    }
    return 0;
}

// Works on pUsed in place, so the ports left after a return of 0 are those that no skipped service
// accounts for. With an empty skip list neither virtual-host file is read and nothing is removed.
int ServicePortUsedFilter(int *pUsed, int *pCount, int low, int high, int protocol,
                          const std::vector<std::string> &skip, const VEXA_FW_SERVICE *pServices, int maxVhost)
{
    struct VHostFile {
        const char *szFile;
        bool (*owns)(const std::string &service);
    };
    static constexpr VHostFile kFiles[] = {
        {kVHostHttpFile, [](const std::string &s) { return s == "http_extra" || s == "http"; }},
        {kVHostHttpsFile, [](const std::string &s) { return s == "https"; }},
    };
    for (const std::string &service : skip) {
        for (const VHostFile &file : kFiles) {
            if (file.owns(service)) {
                // The web server being changed owns its virtual hosts' ports.
                std::vector<int> ports;
                if (VHostPortsRead(file.szFile, maxVhost, &ports) < 0) {
                    return -1;
                }
                for (int port : ports) {
                    PortUsedClear(pUsed, pCount, port);
                }
                continue;
            }
            // A file the service does not own is a conflict as soon as it names a port in the
            // range, even if no socket is open on it. Skipping "https", for example, tests the
            // HTTP file this way and clears the ports of the HTTPS file.
            const int ret = VHostPortConflict(file.szFile, maxVhost, low, high);
            if (ret != 0) {
                return ret;
            }
        }
        // Protocols are compared as bits, so a service with both (3) matches a check for tcp (1)
        // or udp (2). The search stops at the first entry that fits in name and protocol.
        for (const VEXA_FW_SERVICE *s = pServices; s; s = s->next) {
            if (service == s->szName && (s->dstProtocol & protocol)) {
                PortUsedClearByList(pUsed, pCount, s->pDstPorts);
                break;
            }
        }
    }
    return 0;
}

} // namespace services::internal
