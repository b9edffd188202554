// The texts of the join's files, the readers of its tools' answers, and
// the controller lookups both ways into a domain make.
#include "join_int.h"

#include <cstring>

#include "vexa/netprobe.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

namespace shares::internal {

namespace {

// Calls fn for each line (without its line end) until it returns true.
template <typename Fn> bool AnyLine(std::string_view text, Fn fn)
{
    // A last line without a line end is still passed on, and a final line end adds no empty line:
    // "a\r\nb" and "a\r\nb\n" both give "a", then "b". Blank lines in between reach fn as empty
    // views. The views point into the text, so fn must copy what it keeps.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (fn(line)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool JoinNamesAreValid(const VEXA_WIN_JOIN &join)
{
    // The checks all run while the table is built; the loop then reports the first failure in
    // table order. An empty FQDN or NetBIOS name passes, while the two lists go to their checker
    // even when empty.
    const struct {
        const char *what;
        const char *text;
        bool valid;
    } names[] = {
        {"FQDN", join.szFQDN, !join.szFQDN[0] || DomainNameIsValid(join.szFQDN)},
        {"NetBIOS name", join.szNetbiosName, !join.szNetbiosName[0] || DomainNameIsValid(join.szNetbiosName)},
        {"DC list", join.szDCList, DomainDcListIsValid(join.szDCList)},
        {"KDC list", join.szKdcList, DomainDcListIsValid(join.szKdcList)},
    };
    for (const auto &name : names) {
        if (!name.valid) {
            VLIBC_LOG("invalid %s [%s] of the domain", name.what, name.text);
            VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
            return false;
        }
    }
    return true;
}

// Values are written as they are, one setting a line, so a line break in one would start another
// setting; JoinNamesAreValid has to pass first. Signing and netbiosName have an effect only with
// ads, and netbiosName only together with clustering.
std::string SmbAdsText(const VEXA_WIN_JOIN &join, bool ads, bool signing, bool clustering,
                       const std::string &netbiosName)
{
    std::string text = "[global]\n";
    text += ads ? "security=ads\n" : "security=domain\n";
    text += std::string("workgroup=") + join.szNetbiosName + "\n";
    if (ads) {
        if (signing) {
            text += "client ldap sasl wrapping=sign\n";
        }
        if (clustering) {
            text += "clustering=yes\n";
            if (!netbiosName.empty()) {
                text += "netbios name=" + netbiosName + "\n";
            }
        }
        text += std::string("realm=") + join.szFQDN + "\n";
    } else {
        text += "realm=*\n";
        if (clustering) {
            text += "clustering=yes\n";
        }
        text += "client NTLMv2 auth=no\n";
    }
    // With an empty list the line is left out altogether, not written with an empty value.
    if (join.szDCList[0]) {
        text += std::string("password server=") + join.szDCList + "\n";
    }
    return text;
}

std::string Krb5ConfText(const VEXA_WIN_JOIN &join, bool explicitList, bool kdcLookup)
{
    // Asking for the explicit list has no effect when the list is empty: the realm block then has
    // no kdc line and dns_lookup_kdc is true. With a list in use, the lookup is true only if
    // kdcLookup asks for it.
    const bool fromList = explicitList && join.szDCList[0];
    std::string text = "[libdefaults]\n";
    text += std::string("\tdefault_realm = ") + join.szFQDN + "\n";
    text += "\tdns_lookup_realm = true\n";
    text += std::string("\tdns_lookup_kdc = ") + (!fromList || kdcLookup ? "true" : "false") + "\n\n";
    text += "[realms]\n";
    text += std::string("\t") + join.szFQDN + " = {\n";
    if (fromList) {
        for (const std::string &entry : DomainListSplit(join.szDCList)) {
            // Each entry is reduced to its host, and that host is checked again by itself; one
            // that is empty or fails is skipped without failing the whole text.
            const std::string host = DomainDcEntryHost(entry);
            if (!host.empty() && DomainDcEntryIsValid(host)) {
                text += "\t\tkdc = " + host + "\n";
            }
        }
    }
    text += "\t}\n";
    return text;
}

bool NmbStatusWorkgroupParse(std::string_view output, std::string &name)
{
    return AnyLine(output, [&](std::string_view line) {
        if (line.find("#1c$ - #GROUP$") == std::string_view::npos || line.size() < 2) {
            return false;
        }
        // For "\tCORP #1c$ - #GROUP$" the tab is dropped and the word ends at the next blank,
        // giving "CORP". A second blank at the start would give an empty word, and the search goes
        // on with the next line.
        const std::string_view rest = line.substr(1);
        const std::string_view word = rest.substr(0, rest.find(' '));
        if (word.empty() || word == "INet~Services") {
            return false;
        }
        name.assign(word);
        return true;
    });
}

bool AdsInfoRealmParse(std::string_view output, std::string &realm)
{
    return AnyLine(output, [&](std::string_view line) {
        // Only the first separator splits the line, so "Realm=A:B" gives "A:B". The key must match
        // in case. An empty value still counts as found and leaves the realm empty.
        const size_t sep = line.find_first_of(":=");
        if (sep == std::string_view::npos || vlibc::TrimBlank(line.substr(0, sep)) != "Realm") {
            return false;
        }
        realm.assign(vlibc::TrimBlank(line.substr(sep + 1)));
        return true;
    });
}

bool WorkgroupLineParse(std::string_view line, std::string &name)
{
    // "Workgroup: CORP\r\n" loses its line end, then its "\r", and what follows the first blank is
    // "CORP". The word before the blank is not checked.
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
        return false;
    }
    name.assign(line.substr(blank + 1));
    // The name has been overwritten by now, so a line with nothing after the blank returns false
    // and leaves it empty.
    return !name.empty();
}

bool ControllerListAsksDiscovery(const char *szList)
{
    return !szList[0] || std::strchr(szList, '*');
}

bool WorkgroupLookup(char *szOut, size_t cbOut, const char *szList)
{
    return WINIWorkgroup(szOut, static_cast<int>(cbOut), szList) == 0;
}

bool RecentControllerUnreachable(const char *szServerKey, const char *szTimeKey)
{
    constexpr int kSmbPort = 445;
    constexpr int kProbeSeconds = 5;
    char dc[256] = "";
    // The order matters: dc is probed only after the lookup has filled it. False therefore means
    // either that no recent controller is recorded or that it answered, so it is no proof that a
    // controller can be reached.
    if (VLIBWinsDomainInfoDCGet(szServerKey, szTimeKey, dc, sizeof(dc)) != 1 ||
        VLIBNetIsConnected(dc, kSmbPort, kProbeSeconds) == 1) {
        return false;
    }
    VLIBC_LOG("445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.", dc);
    return true;
}

} // namespace shares::internal
