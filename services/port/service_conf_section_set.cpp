// The writer of a service's port definition: its destination ports are
// checked against every other claim first; then the section goes into the
// port definition file, the firewall's rules are asked whether they name
// the service, the router gets a forwarding rule, and the dependent parts
// are restarted, as the request's targets and action say. A definition
// file that this call created is removed again when a later step fails.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "port_int.h"
#include "vexa/firewall.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"
#include "vlibc/tool.h"

using namespace services::internal;

namespace {

constexpr int kLineBytes = 1024;

// A text field of a caller's record that ends inside its field and holds no
// line break, which would end the value in the file and start another line.
template <size_t N> bool TextOk(const char (&field)[N])
{
    const void *end = memchr(field, '\0', N);
    return end && strpbrk(field, "\r\n") == nullptr;
}

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The definition file's name stays inside its folder.
bool FileNameOk(const char *szName)
{
    return *szName && !strchr(szName, '/') && strcmp(szName, ".") != 0 && strcmp(szName, "..") != 0;
}

bool RequestOk(const VEXA_SERVICE_CONF_REQUEST *r, const VEXA_SERVICE_CONF_SECTION *s)
{
    if (!r || !s) {
        return false;
    }
    const bool fields = InRange(r->action, 1, 2) && InRange(r->restart, 1, 31) && InRange(r->section_op, 1, 3) &&
                        InRange(r->targets, 1, 31) && InRange(r->dir, 1, 3);
    // The service name becomes a section header and a router rule's name,
    // the file name part of a path.
    const bool names = TextOk(r->szFileName) && TextOk(r->szServiceName) && FileNameOk(r->szFileName) &&
                       ServiceConfSectionNameOk(r->szServiceName);
    const bool section = s->pDstPorts && TextOk(s->szName) && ServiceConfSectionNameOk(s->szName) &&
                         TextOk(s->szTitle) && *s->szTitle && TextOk(s->szDesc) && *s->szDesc &&
                         TextOk(s->szTitleKeySection) && TextOk(s->szTitleKey) && TextOk(s->szDescKeySection) &&
                         TextOk(s->szDescKey);
    return fields && names && section;
}

// "ports/protocols" of a port list, with the two parts apart as well.
struct PortsValue {
    char ports[VEXA_SERVICE_CONF_PORTS_SIZE] = {};
    char protocols[VEXA_SERVICE_CONF_PORTS_SIZE] = {};
    std::string value;
};

bool Render(const VEXA_SERVICE_CONF_PORT *pList, PortsValue *pOut)
{
    if (VLIBServiceConfPortsToStr(pList, pOut->ports, sizeof(pOut->ports), pOut->protocols, sizeof(pOut->protocols)) !=
        0) {
        VLIBC_LOG("Port to Str fail!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    pOut->value = std::string(pOut->ports) + "/" + pOut->protocols;
    return true;
}

// A definition file made by this call, removed again unless the call
// succeeds.
class NewFile {
public:
    ~NewFile()
    {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    void Made(const std::string &path) { path_ = path; }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

std::string Quoted(const char *szText)
{
    return std::string("\"") + szText + "\"";
}

// "section:key" of a translation key, when both parts are there.
std::string KeyPair(const char *szSection, const char *szKey)
{
    return *szSection && *szKey ? std::string(szSection) + ":" + szKey : std::string();
}

int WriteDefinition(const VEXA_SERVICE_CONF_REQUEST *r, const VEXA_SERVICE_CONF_SECTION *s, const PortsValue &dst,
                    const PortsValue *src, NewFile *pNewFile)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_LOG("Failed to alloc memory");
        return -1;
    }
    const char *dir = (r->dir & VEXA_SERVICE_CONF_DIR_SYSTEM) ? kServiceConfSystemDir : kServiceConfLocalDir;
    char path[kPathBytes];
    if (snprintf(path, sizeof(path), "%s/%s", dir, r->szFileName) >= static_cast<int>(sizeof(path))) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!VLIBCFileIsRegFile(path)) {
        // The step runs /bin/mkdir -p itself; its command text is in the log line.
        const std::vector<std::string> mkdir = {"/bin/mkdir", "-p", dir};
        if (vlibc::RunTool(mkdir) != 0) {
            VLIBC_ERR(VLIBC_ERR_CHILD);
            VLIBC_LOG("%s failed.(errno:%d/%m)", vlibc::ToolCommandText(mkdir).c_str(), errno);
            return -1;
        }
        if (VLIBCFileTouch(path) != 0) {
            VLIBC_ERR(VLIBC_ERR_OPEN);
            VLIBC_LOG("Failed to touch %s", path);
            return -1;
        }
        pNewFile->Made(path);
    }
    if (VLIBCFileGetSection(path, r->szServiceName, hash.ptr()) < 0) {
        VLIBC_LOG("failed to get section(%s) from %s", r->szServiceName, path);
        return -1;
    }

    struct Pair {
        const char *key;
        std::string value;
        const char *failed;
    };
    std::vector<Pair> pairs = {
        {"port_forward", Quoted(s->port_forward ? "yes" : "no"), "Failed ot set port_forward into Hash"},
        {"desc", Quoted(s->szDesc), "Failed ot set desc into Hash"},
    };
    const std::string descKey = KeyPair(s->szDescKeySection, s->szDescKey);
    if (!descKey.empty()) {
        pairs.push_back({"desc_key", Quoted(descKey.c_str()), "Failed ot set desc_key into Hash"});
    }
    pairs.push_back({"title", Quoted(s->szTitle), "Failed ot set title into Hash"});
    const std::string titleKey = KeyPair(s->szTitleKeySection, s->szTitleKey);
    if (!titleKey.empty()) {
        pairs.push_back({"title_key", Quoted(titleKey.c_str()), "Failed ot set title_key into Hash"});
    }
    pairs.push_back({"dst.ports", Quoted(dst.value.c_str()), "Failed ot set dst.ports into Hash"});
    if (src) {
        pairs.push_back({"src.ports", Quoted(src->value.c_str()), "Failed ot set src.ports into Hash"});
    }
    for (const Pair &pair : pairs) {
        if (VLIBCSzHashSetValue(hash.ptr(), pair.key, pair.value.c_str()) < 0) {
            VLIBC_LOG("%s", pair.failed);
            return -1;
        }
    }

    if (r->section_op != VEXA_SERVICE_CONF_SECTION_SET) {
        return 0;
    }
    vlibc::OwnedList sections(VLIBCSzListAlloc(0));
    if (!sections || VLIBCFileEnumSection(path, sections.ptr()) < 0) {
        VLIBC_LOG("failed to get section(%s) from %s", r->szServiceName, path);
        return -1;
    }
    // Both writes are checked: a definition that did not reach the file is a
    // failed call.
    const bool exists = VLIBCSzListFind(sections.get(), r->szServiceName) >= 0;
    const int written = exists ? VLIBCFileSetSection(path, r->szServiceName, s->szName, hash.get(), nullptr)
                               : VLIBCFileAddSection(path, s->szName, hash.get(), nullptr);
    if (written != 1) {
        VLIBC_LOG("Failed to write section(%s) into %s" VLIBC_ERR_SUFFIX, s->szName, path, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// The router's forwarding rule for the service: 0, or -1.
int RouterRuleSet(const VEXA_SERVICE_CONF_REQUEST *r, const PortsValue &dst)
{
    std::string ports(dst.ports);
    for (char &c : ports) {
        c = c == ':' ? '-' : c;
    }
    const std::vector<std::string> argv = {
        kRouterTool, "--set",       r->szServiceName,
        ports,       dst.protocols, (r->restart & VEXA_SERVICE_CONF_RESTART_ROUTER) ? "yes" : "no"};
    const std::string command = vlibc::ToolCommandText(argv);
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult result;
    vlibc::RunTool(argv, how, &result);
    if (!result.started) {
        VLIBC_ERR(VLIBC_ERR_FORK);
        VLIBC_LOG("popen failed (%s)" VLIBC_ERR_SUFFIX, command.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    if (result.output.empty()) {
        VLIBC_ERR(VLIBC_ERR_READ);
        VLIBC_LOG("get line failed: %m" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (result.status < 0) {
        VLIBC_LOG("pclose fail (%s)" VLIBC_ERR_SUFFIX, command.c_str(), VLIBC_ERR_ARGS);
    }
    std::string line = result.output.substr(0, result.output.find('\n')).substr(0, kLineBytes - 1);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line == kRouterExceeded) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("Exceed max router rules!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace

extern "C" int VLIBServiceConfSectionSet(const VEXA_SERVICE_CONF_REQUEST *pRequest,
                                         const VEXA_SERVICE_CONF_SECTION *pSection)
{
    if (!RequestOk(pRequest, pSection)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    PortsValue dst;
    PortsValue src;
    if (!Render(pSection->pDstPorts, &dst) || (pSection->pSrcPorts && !Render(pSection->pSrcPorts, &src))) {
        return -1;
    }

    vlibc::Owned<VEXA_SERVICE_CONF_PORT, VLIBServiceConfPortFree> conflicts;
    VEXA_SERVICE_CONF_PORT *found = nullptr;
    char protocols[sizeof(dst.protocols)];
    memcpy(protocols, dst.protocols, sizeof(protocols));
    const int conflict =
        VLIBServiceIsPortConflict(pRequest->szServiceName, dst.ports, protocols, pRequest->targets, &found);
    conflicts.reset(found);
    if (conflict < 0) {
        return -1;
    }
    if (conflict > 0) {
        VLIBC_LOG("Port conflict with existing ports! (port: %s)" VLIBC_ERR_SUFFIX, dst.value.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }

    NewFile newFile;
    if ((pRequest->targets & VEXA_SERVICE_CONF_TARGET_FILE) &&
        WriteDefinition(pRequest, pSection, dst, pSection->pSrcPorts ? &src : nullptr, &newFile) != 0) {
        return -1;
    }
    if ((pRequest->targets & VEXA_SERVICE_CONF_TARGET_FIREWALL) &&
        VLIBFirewallServCheckExist(pRequest->szServiceName) < 0) {
        return -1;
    }
    if ((pRequest->targets & VEXA_SERVICE_CONF_TARGET_ROUTER) && RouterRuleSet(pRequest, dst) != 0) {
        return -1;
    }
    if (pRequest->action == VEXA_SERVICE_CONF_ACTION_WRITE_RESTART &&
        VLIBServiceConfServRestart(pRequest->restart) != 0) {
        VLIBC_LOG("Restart service fail" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    newFile.Keep();
    return 0;
}
