// Whether new ports are claimed already: by a router port-forwarding rule,
// by a firewall service, by the system's own services, or by a socket open
// right now. The services being changed are skipped: their own ports are no
// conflict. Every input is split the same way, at blanks and commas.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"
#include "vlibc/str.h"

using namespace services::internal;

namespace {

constexpr const char *kInputDelims = " \t\r\n,";
// A port the system keeps for itself on every model.
constexpr const char *kReservedPort = "412";
// Used when "maxvhost" is missing, empty or cannot be read; a value that is present but out of
// bounds is an error instead.
constexpr int kDefaultMaxVhost = 30;
constexpr int kMaxVhostLimit = 100;

using Services = vlibc::Owned<VEXA_FW_SERVICE, VLIBFirewallServiceFree>;
using RangeSet = vlibc::Owned<VEXA_PORT_RANGE, VLIBPortRangeFree>;

// What every check is given: the three inputs, split.
struct Inputs {
    std::vector<std::string> skip;
    std::vector<std::string> candidates;
    // Bits of VEXA_SERVICE_PROTO_TCP and VEXA_SERVICE_PROTO_UDP; above 0 by the time a check runs,
    // because the entry point refuses anything else.
    int protocols = 0;
};

// Compares whole names, case included. The name must not be null, so callers test optional values
// first.
bool Skipped(const std::vector<std::string> &skip, const char *szName)
{
    return std::find(skip.begin(), skip.end(), szName) != skip.end();
}

// The router's port-forwarding rules: -1, 0 or 1.
int ForwardRulesCheck(const Inputs &in, VEXA_SERVICE_CONF_PORT **ppConflict)
{
    // No rule file means there are no forwarding rules, which is an answer and not a failure.
    if (!VLIBCFileIsRegFile(kPortForwardRuleFile)) {
        return 0;
    }
    vlibc::OwnedList sections(VLIBCSzListAlloc(0));
    if (!sections) {
        VLIBC_LOG("Failed to VLIBCSzListAlloc" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const int count = VLIBCFileEnumSection(kPortForwardRuleFile, sections.ptr());
    if (count < 0) {
        return -1;
    }
    int conflict = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = VLIBCSzListGet(sections.get(), i);
        vlibc::OwnedHash rule(VLIBCSzHashAlloc(512));
        // A section that is empty or cannot be read fails the whole check: passing over it could
        // hide a conflict.
        if (!rule || VLIBCFileGetSection(kPortForwardRuleFile, name.c_str(), rule.ptr()) <= 0) {
            VLIBC_LOG("Section not found or failed to get section(%s) from %s", name.c_str(), kPortForwardRuleFile);
            return -1;
        }
        const char *service = VLIBCSzHashGetValue(rule.get(), "service_id");
        // A rule without a "service_id" belongs to no service that could be skipped, so it is
        // always compared.
        if (service && Skipped(in.skip, service)) {
            continue;
        }
        const char *protocol = VLIBCSzHashGetValue(rule.get(), "protocol name");
        const char *source = VLIBCSzHashGetValue(rule.get(), "s_port");
        const char *target = VLIBCSzHashGetValue(rule.get(), "r_port");
        if (!protocol || !source || !target) {
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
            VLIBC_LOG("Failed to get the ports of rule (%s) from %s", name.c_str(), kPortForwardRuleFile);
            return -1;
        }
        // Both port lists of the rule count, and a hit does not end the loop: the remaining lists
        // and rules are still compared, each with the caller's conflict list at hand.
        for (const char *ports : {source, target}) {
            const int ret = PortListConflict(in.candidates, ports, ppConflict);
            if (ret < 0) {
                return -1;
            }
            // Failures have returned above, so only 0 or 1 is merged here and one hit keeps the
            // result at 1.
            conflict |= ret;
        }
    }
    return conflict;
}

// The firewall services of the candidate protocols: -1, 0 or 1.
int ServicesCheck(const Inputs &in, VEXA_SERVICE_CONF_PORT **ppConflict)
{
    VEXA_FW_SERVICE *list = nullptr;
    const int listed = VLIBFirewallServiceEnum(&list);
    // Takes ownership before the result is tested, so whatever the call left in the list is
    // released on the failure path too.
    Services services(list);
    if (listed < 0) {
        VLIBC_LOG("Failed to enumerate services" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    int conflict = 0;
    for (const VEXA_FW_SERVICE *s = services.get(); s; s = s->next) {
        // One shared protocol bit is enough: a service on both TCP and UDP is compared even when
        // the candidates are for TCP alone.
        if (Skipped(in.skip, s->szName) || (s->dstProtocol & in.protocols) == 0) {
            continue;
        }
        // A service without a port list has nothing to compare, and the null test in the loop
        // condition passes over it.
        for (int i = 0; s->pDstPorts && i < s->pDstPorts->count; ++i) {
            const int ret = PortListConflict(in.candidates, VLIBCSzListGet(s->pDstPorts, i), ppConflict);
            if (ret < 0) {
                return -1;
            }
            conflict |= ret;
        }
    }
    return conflict;
}

// The system's own ports: -1, 0 or 1. The caller's conflict entries are
// merged with the overlap into one list of plain ranges.
int BuiltinCheck(const Inputs &in, VEXA_SERVICE_CONF_PORT **ppConflict)
{
    RangeSet builtin(VLIBPortRangeCreate());
    RangeSet wanted(VLIBPortRangeCreate());
    RangeSet overlap(VLIBPortRangeCreate());
    if (!builtin || !wanted || !overlap) {
        return -1;
    }
    // The extra web port belongs to the web server: skipping either name
    // leaves it out.
    const bool webSkipped = Skipped(in.skip, "http") || Skipped(in.skip, "http_extra");
    for (const char *service : {"ftp", "http", "dms", "dms_https", "webdav_http", "webdavs_https", "syslog_server"}) {
        if (Skipped(in.skip, service) || (strcmp(service, "http") == 0 && webSkipped)) {
            continue;
        }
        // Ports of the services that are not skipped gather in one set, which is compared once
        // after the loop. A single failed lookup fails the check, as the set would be incomplete.
        if (GetServicePort(service, builtin.get()) != 0) {
            VLIBC_LOG("Failed to GetServicePort(), service = [%s]", service);
            VLIBC_LOG("Failed to GetAllNonSkipServicePort()");
            return -1;
        }
    }
    for (const std::string &candidate : in.candidates) {
        if (VLIBPortRangeImport(wanted.get(), candidate.c_str()) != 0) {
            return -1;
        }
    }
    if (VLIBPortRangeOverlap(builtin.get(), wanted.get(), overlap.get()) != 0) {
        return -1;
    }
    // Taken before the caller's entries join the set. With no overlap and two entries from earlier
    // checks, the result is 0 although the merged set is not empty.
    const int conflict = overlap.get()->count > 0 ? 1 : 0;
    for (VEXA_SERVICE_CONF_PORT *p = *ppConflict; p; p = p->next) {
        // Works on a copy, so the walk along the caller's list does not depend on what the call
        // does to its argument.
        VEXA_SERVICE_CONF_PORT entry = *p;
        if (VLIBPortRangeAdd(overlap.get(), &entry) != 0) {
            return -1;
        }
    }
    // The old list can go only now, since the loop above reads from it. On the earlier error
    // returns it is untouched and still the caller's.
    VLIBServiceConfPortFree(*ppConflict);
    *ppConflict = overlap.get()->pList;
    // The entries now belong to the caller. Without this reset the set's destructor would free the
    // list just handed over.
    overlap.get()->pList = nullptr;
    overlap.get()->count = 0;
    return conflict;
}

// `maxvhost` of the system settings: the bound on the "Listen" ports read
// from each virtual-host file; -1 when it is out of bounds.
int MaxVhostGet()
{
    char value[16];
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, "maxvhost", value, sizeof(value), 0) <= 0) {
        return kDefaultMaxVhost;
    }
    // Text that is not a number gives 0 and is refused like any value below 1; 100 is still
    // accepted, 101 is not.
    const int n = atoi(value);
    if (n < 1 || n > kMaxVhostLimit) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("wrong max vhost num: %d", n);
        return -1;
    }
    return n;
}

// Sockets open right now on the candidate ports: -1, 0 or 1.
int InUseCheck(const Inputs &in, VEXA_SERVICE_CONF_PORT **)
{
    VEXA_FW_SERVICE *list = nullptr;
    const int listed = VLIBFirewallServiceEnum(&list);
    Services services(list);
    if (listed < 0) {
        VLIBC_ERR(VEXA_ERR_FIREWALL_NO_SERVICES);
        VLIBC_LOG("Failed to enumerate services" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const int maxVhost = MaxVhostGet();
    if (maxVhost < 0) {
        return -1;
    }
    for (const std::string &candidate : in.candidates) {
        PortSpan span;
        // The entry point has parsed every candidate already; the added rule here is that a span
        // with both ends 0 is an error.
        if (!PortSpanParse(candidate, ':', &span) || (span.low == 0 && span.high == 0)) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("illegal ports number, port=%s", candidate.c_str());
            return -1;
        }
        // Each protocol is looked up on its own, so a candidate for both TCP and UDP goes through
        // two rounds, each with a fresh buffer and count.
        for (int protocol : {VEXA_SERVICE_PROTO_TCP, VEXA_SERVICE_PROTO_UDP}) {
            if ((in.protocols & protocol) == 0) {
                continue;
            }
            vlibc::UniqueMalloc<int> used;
            int count = 0;
            if (PortUsedGet(span.low, span.high, protocol, &used, &count) != 0) {
                return -1;
            }
            // The filter gets the count by pointer, and what is left in it decides below. A
            // non-zero result is passed on as it is: the entry point reads a negative one as
            // failure and a positive one as a conflict.
            const int ret = ServicePortUsedFilter(used.get(), &count, span.low, span.high, protocol, in.skip,
                                                  services.get(), maxVhost);
            if (ret != 0) {
                return ret;
            }
            if (count > 0) {
                // The first socket left over settles the answer. This check adds nothing to the
                // conflict list.
                return 1;
            }
        }
    }
    return 0;
}

} // namespace

// Returns 1 for a conflict, 0 for none and -1 on failure; the mask picks the checks. The caller
// must initialise *ppConflict, because BuiltinCheck walks the list, frees it and puts a new one in
// its place.
extern "C" int VLIBServiceIsPortConflict(const char *szSkipList, const char *szPorts, char *szProtocols, int mask,
                                         VEXA_SERVICE_CONF_PORT **ppConflict)
{
    if (!szSkipList || !szPorts || !szProtocols || !ppConflict || mask < 1 || mask > 31) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Invalid Argument!!");
        return -1;
    }
    // Both calls edit the caller's buffer, so it must be writable. They let "TCP,UDP" match the
    // lower-case names below and set both bits.
    VLIBCStrTrimSpace(szProtocols, nullptr, 0);
    VLIBCStrCaseLower(szProtocols, 0, nullptr, 0);

    Inputs in;
    in.skip = PortSplit(szSkipList, kInputDelims, true);
    in.candidates = PortSplit(szPorts, kInputDelims, true);
    for (const std::string &protocol : PortSplit(szProtocols, kInputDelims, true)) {
        if (protocol == "tcp") {
            in.protocols |= VEXA_SERVICE_PROTO_TCP;
        } else if (protocol == "udp") {
            in.protocols |= VEXA_SERVICE_PROTO_UDP;
        } else {
            // Overrides bits set by earlier words, so "tcp,sctp" is refused as a whole and not
            // checked for TCP alone. With no protocol named the value stays 0 and meets the same
            // refusal.
            in.protocols = -1;
            break;
        }
    }
    // A protocol the check does not know would make it look at nothing and
    // answer "no conflict".
    if (in.protocols <= 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Invalid Argument!! protocol=[%s]", szProtocols);
        return -1;
    }
    // Every candidate is parsed before the first check runs, so a malformed one is refused before
    // the conflict list is touched.
    for (const std::string &candidate : in.candidates) {
        PortSpan span;
        if (!PortSpanParse(candidate, ':', &span)) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("illegal ports number, port=%s", candidate.c_str());
            return -1;
        }
    }

    // Holds whatever the mask and the skip list say. The selected checks still run afterwards, as
    // they may add to the conflict list or fail.
    bool conflict = std::find(in.candidates.begin(), in.candidates.end(), kReservedPort) != in.candidates.end();
    // The order matters: BuiltinCheck merges the entries already in the list, so it comes after
    // the two checks that pass the list to PortListConflict.
    static constexpr struct {
        int bit;
        int (*run)(const Inputs &, VEXA_SERVICE_CONF_PORT **);
    } kChecks[] = {
        {VEXA_PORT_CONFLICT_FORWARD, ForwardRulesCheck},
        {VEXA_PORT_CONFLICT_SERVICES, ServicesCheck},
        {VEXA_PORT_CONFLICT_BUILTIN, BuiltinCheck},
        {VEXA_PORT_CONFLICT_IN_USE, InUseCheck},
    };
    for (const auto &check : kChecks) {
        if ((mask & check.bit) == 0) {
            continue;
        }
        // A failure outweighs a conflict found earlier, while a conflict does not stop the checks
        // that follow.
        const int ret = check.run(in, ppConflict);
        if (ret < 0) {
            return -1;
        }
        conflict = conflict || ret > 0;
    }
    return conflict ? 1 : 0;
}
