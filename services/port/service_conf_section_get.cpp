// One service section of a port definition file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"
#include "vlibc/str.h"

using namespace services::internal;

namespace {

// A text into its field: false when it does not fit (never cut: a cut
// translation key would name another text).
template <size_t N> bool Store(char (&field)[N], const std::string &text)
{
    // A result of N or more means the text was cut. The field then holds the cut text, so a caller
    // that gets false must drop the record.
    return snprintf(field, N, "%s", text.c_str()) < static_cast<int>(N);
}

// "section:key" split at the first ':'; both parts stored only when both are
// there. `trim` trims each part.
template <size_t S, size_t K> bool StoreKeyPair(char (&section)[S], char (&key)[K], const char *szValue, bool trim)
{
    // False is kept for a part that does not fit. A missing value, one without a colon or one with
    // an empty part returns true and leaves both fields as they were, which here means empty.
    if (!szValue) {
        return true;
    }
    const std::string value(szValue);
    // Later colons belong to the key: "app:web:title" gives the section "app" and the key
    // "web:title".
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
        return true;
    }
    std::string first = value.substr(0, colon);
    std::string second = value.substr(colon + 1);
    if (trim) {
        first = std::string(vlibc::TrimQuoted(first));
        second = std::string(vlibc::TrimQuoted(second));
    }
    if (first.empty() || second.empty()) {
        return true;
    }
    return Store(section, first) && Store(key, second);
}

} // namespace

// Reads one section into a new record and links it at the head of *ppList, which stays unchanged
// on failure. The title, desc and dst.ports keys are required; the others may be missing.
extern "C" int VLIBServiceConfSectionGet(const char *szPath, const char *szSection, VEXA_SERVICE_CONF_SECTION **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);

    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    // This owner covers the record's own memory and not the port lists hanging from it, so once
    // ports are read the error paths release it to VLIBServiceConfSectionFree. Zeroing gives
    // optional fields their defaults and the lists their null start.
    vlibc::UniqueMalloc<VEXA_SERVICE_CONF_SECTION> section(
        static_cast<VEXA_SERVICE_CONF_SECTION *>(calloc(1, sizeof(VEXA_SERVICE_CONF_SECTION))));
    if (!hash || !section) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate for service, vexaerr=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const int pairs = VLIBCFileGetSection(szPath, szSection, hash.ptr());
    if (pairs < 0) {
        VLIBC_LOG(
            "Failed to VLIBCFileGetSection, file: %s, section name: %s, nHashRecords: %d, vexaerr=" VLIBC_ERR_SUFFIX,
            szPath, szSection, pairs, VLIBC_ERR_ARGS);
        return -1;
    }
    VEXA_SERVICE_CONF_SECTION *s = section.get();
    const VLIBC_SZ_HASH *h = hash.get();
    if (!Store(s->szName, szSection)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Section name too long (file: %s, section name: %s), vexaerr=" VLIBC_ERR_SUFFIX, szPath, szSection,
                  VLIBC_ERR_ARGS);
        return -1;
    }

    // Translation keys and texts that do not fit their fields are refused
    // with the section, never cut.
    const char *tooLong = nullptr;
    // A value that is too long is noted and not refused at once, so a missing title or desc is
    // reported ahead of it. With several such values the last one is named: title_key and desc
    // both too long logs desc.
    if (!StoreKeyPair(s->szTitleKeySection, s->szTitleKey, VLIBCSzHashGetValue(h, "title_key"), true)) {
        tooLong = "title_key";
    }
    const char *title = VLIBCSzHashGetValue(h, "title");
    if (!title) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        VLIBC_LOG("Get key \"title\" fail! (file: %s, section name: %s), vexaerr=" VLIBC_ERR_SUFFIX, szPath, szSection,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    if (!Store(s->szTitle, title)) {
        tooLong = "title";
    }
    // Unlike title_key, the parts of desc_key are stored untrimmed, so spaces around the colon
    // stay in them.
    if (!StoreKeyPair(s->szDescKeySection, s->szDescKey, VLIBCSzHashGetValue(h, "desc_key"), false)) {
        tooLong = "desc_key";
    }
    const char *desc = VLIBCSzHashGetValue(h, "desc");
    if (!desc) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        VLIBC_LOG("Get key \"desc\" fail! (file: %s, section name: %s), vexaerr=" VLIBC_ERR_SUFFIX, szPath, szSection,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    if (!Store(s->szDesc, desc)) {
        tooLong = "desc";
    }
    // This has to come before the record is linked, since a field named by tooLong holds cut text.
    if (tooLong) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Value of key \"%s\" too long (file: %s, section name: %s), vexaerr=" VLIBC_ERR_SUFFIX, tooLong,
                  szPath, szSection, VLIBC_ERR_ARGS);
        return -1;
    }

    // Without the key the value stays 0 from calloc. The text is copied because lowering and
    // trimming work in place and the hash owns the original: " YES " becomes "yes" and gives 1,
    // while "true" gives 0.
    if (const char *forward = VLIBCSzHashGetValue(h, "port_forward")) {
        char word[32];
        snprintf(word, sizeof(word), "%s", forward);
        VLIBCStrCaseLower(word, 0, nullptr, 0);
        VLIBCStrTrimSpace(word, nullptr, 0);
        s->port_forward = strcmp(word, "yes") == 0 ? 1 : 0;
    }

    if (const char *src = VLIBCSzHashGetValue(h, "src.ports")) {
        // VLIBServiceConfPortsGet insists on a null list to start from, which the zeroed record
        // provides.
        if (VLIBServiceConfPortsGet(src, VEXA_SERVICE_PORT_SRC, &s->pSrcPorts) != 0) {
            VLIBC_LOG(
                "Service get port error, filepath: %s, section name: %s, target: srcPort, vexaerr=" VLIBC_ERR_SUFFIX,
                szPath, szSection, VLIBC_ERR_ARGS);
            VLIBServiceConfSectionFree(section.release());
            return -1;
        }
    }
    const char *dst = VLIBCSzHashGetValue(h, "dst.ports");
    // A missing src.ports is accepted, but a service without destination ports is refused.
    if (!dst || VLIBServiceConfPortsGet(dst, VEXA_SERVICE_PORT_DST, &s->pDstPorts) != 0) {
        if (!dst) {
            // Only the missing key needs its error set here, as a failed parse has already set
            // one.
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        }
        VLIBC_LOG("Service get port error, filepath: %s, section name: %s, target: dstPort, vexaerr=" VLIBC_ERR_SUFFIX,
                  szPath, szSection, VLIBC_ERR_ARGS);
        // The source ports may already be attached, and freeing the record alone would leak them.
        // release comes first so that the owner does not free the record a second time.
        VLIBServiceConfSectionFree(section.release());
        return -1;
    }
    // next stays null until here, so the error paths above free this one section and not the
    // caller's list.
    s->next = *ppList;
    *ppList = section.release();
    return 0;
}
