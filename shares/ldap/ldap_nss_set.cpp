// The service lists of the name-service switch.
#include <cstdio>
#include <string>
#include <string_view>

#include "ldap_int.h"
#include "vexa/ldap.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

namespace {

constexpr char kNsswitchPath[] = "/etc/nsswitch.conf";
constexpr char kNsswitchFactoryPath[] = "/etc.defaults/nsswitch.conf";
// Lines are read and written in buffers of this size.
constexpr int kLineMax = 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A service name: a word, with no blank or line break in it.
bool IsWord(const char *sz)
{
    if (!sz[0]) {
        return false;
    }
    for (const char *p = sz; *p; ++p) {
        if (IsBlank(*p) || *p == '\n' || *p == '\r') {
            return false;
        }
    }
    return true;
}

// Where the service stands on the line as a whole word of the service list
// (after the database's colon): its offset, or npos. "ldap" is not found in
// "ldaps" nor "winbind" in "winbindx".
size_t FindService(std::string_view line, std::string_view service)
{
    const size_t colon = line.find(':');
    size_t pos = colon == std::string_view::npos ? 0 : colon + 1;
    while (pos < line.size()) {
        while (pos < line.size() && IsBlank(line[pos])) {
            ++pos;
        }
        size_t end = pos;
        while (end < line.size() && !IsBlank(line[end])) {
            ++end;
        }
        if (end > pos && line.substr(pos, end - pos) == service) {
            return pos;
        }
        pos = end;
    }
    return std::string_view::npos;
}

// A missing configuration is mended from the factory copy before it is
// edited.
bool EnsureConfig(const char *szFile, const char *szFactory)
{
    if (VLIBCFileIsRegFile(szFile) == 1) {
        return true;
    }
    VLIBC_LOG("File %s is not found, trying to copy from %s", szFile, szFactory);
    // The step runs /bin/cp itself: a failed copy is the tool's exit status.
    if (vlibc::RunTool({"/bin/cp", szFactory, szFile}) != 0) {
        VLIBC_LOG("File %s is not found", szFactory);
        VLIBC_ERR(VLIBC_ERR_NOT_REGULAR);
        return false;
    }
    return true;
}

} // namespace

namespace shares::internal {

int LdapNssSetIn(const char *szFile, const char *szFactory, const char *szDatabase, const char *szService, int add)
{
    VLIBC_CHECK_ARG(((void *)0) != szDatabase, -1);
    VLIBC_CHECK_ARG(NULL != szService, -1);
    VLIBC_CHECK_ARG(IsWord(szDatabase) && IsWord(szService), -1);
    if (!EnsureConfig(szFile, szFactory)) {
        return -1;
    }
    std::string pattern = std::string(szDatabase) + ":";
    char line[kLineMax];
    const int found = VLIBCFileGetLine(szFile, pattern.c_str(), line, sizeof(line), VLIBC_FILE_LINE_PREFIX);
    if (found < 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    if (found == 0) {
        return 0; // no such database: nothing to switch
    }
    std::string text(line);
    const size_t at = FindService(text, szService);
    const std::string_view service(szService);
    if (add == VEXA_LDAP_NSS_ADD && at == std::string::npos) {
        text += " ";
        text += service;
        if (text.size() >= static_cast<size_t>(kLineMax)) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
    } else if (add == VEXA_LDAP_NSS_REMOVE && at != std::string::npos) {
        // The blank before the name goes with it; a name right after the
        // colon goes alone.
        const size_t from = at > 0 && IsBlank(text[at - 1]) ? at - 1 : at;
        text.erase(from, at + service.size() - from);
    } else {
        return 0;
    }
    return VLIBCFileSetLine(szFile, pattern.c_str(), text.c_str(), VLIBC_FILE_LINE_PREFIX) == 1 ? 0 : -1;
}

} // namespace shares::internal

int VLIBLdapNssSet(const char *szDatabase, const char *szService, int add)
{
    return shares::internal::LdapNssSetIn(kNsswitchPath, kNsswitchFactoryPath, szDatabase, szService, add);
}

int VLIBLdapNsswitchSet(int on)
{
    static constexpr const char *kDatabases[] = {"passwd", "shadow", "group"};
    for (const char *db : kDatabases) {
        if (VLIBLdapNssSet(db, "winbind", VEXA_LDAP_NSS_REMOVE) != 0) {
            return -1;
        }
    }
    for (const char *db : kDatabases) {
        if (VLIBLdapNssSet(db, "ldap", on) != 0) {
            return -1;
        }
    }
    if (on != 1) {
        return 0;
    }
    // Winbind goes back after ldap, whether it was listed before or not.
    for (const char *db : kDatabases) {
        if (VLIBLdapNssSet(db, "winbind", VEXA_LDAP_NSS_ADD) != 0) {
            return -1;
        }
    }
    return 0;
}
