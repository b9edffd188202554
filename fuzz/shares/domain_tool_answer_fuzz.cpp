// What the domain tools print, as the domain code reads it: the SID of
// `wbinfo -D`, the account of `net getauthuser`, the realm of `net ads
// info`, the NetBIOS name of `nmblookup -A`, the workgroup file's line and
// the lines of a user or group listing. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "domaindb/domaindb_int.h"
#include "fuzz/fuzz_scratch.h"
#include "join/join_int.h"

namespace {

using namespace shares::internal;

// A name the join takes from a tool is checked before it reaches a file:
// one that passes may not hold what ends a line or opens a section.
void CheckName(const std::string &name)
{
    if (DomainNameIsValid(name) && name.find_first_of("\r\n[]=\"/") != std::string::npos) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t which = in.Byte();
    const std::string_view text = in.Rest();
    std::string a, b, c;
    switch (which % 6) {
    case 0:
        if (WbinfoSidParse(text, a) && a.find('\n') != std::string::npos) {
            std::abort();
        }
        break;
    case 1:
        if (AuthUserLineParse(text, a, b, c) &&
            (a.find('\\') != std::string::npos || (a + b + c).find('\n') != std::string::npos)) {
            std::abort();
        }
        break;
    case 2:
        if (AdsInfoRealmParse(text, a)) {
            CheckName(a);
        }
        break;
    case 3:
        if (NmbStatusWorkgroupParse(text, a)) {
            if (a.empty() || a.find(' ') != std::string::npos || a == "INet~Services") {
                std::abort();
            }
            CheckName(a);
        }
        break;
    case 4:
        if (WorkgroupLineParse(text, a)) {
            CheckName(a);
        }
        break;
    default:
        // One line of a list as it is read: up to and with its first break.
        a = DomainUGLineName(
            std::string(text.substr(0, text.find('\n') == std::string_view::npos ? text.size() : text.find('\n') + 1)));
        if (!a.empty() && a.back() == '\n') {
            std::abort();
        }
        for (const std::string &entry : DomainListSplit(text)) {
            if (entry.empty() || (DomainDcEntryIsValid(entry) && entry.find_first_of(" /\n-") == 0)) {
                std::abort();
            }
        }
        break;
    }
    return 0;
}
