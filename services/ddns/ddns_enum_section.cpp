// The section names of a DDNS configuration file as a chain of name nodes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddns_int.h"
#include "vexa/ddns.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

// Reads the section names of a configuration file into a temporary string list, then copies each
// into a heap node of a linked chain. The string list is released on every return by its owner
// object, while the chain passes to the caller, who gives it back through VEXADDNSSectionFree. The
// result is the number of nodes, or -1.
constexpr int kListBytes = 1024;

} // namespace

int VEXADDNSEnumSection(const char *szFile, VEXA_DDNS_SECTION **ppList)
{
    if (!szFile || !ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList names(VLIBCSzListAlloc(kListBytes));
    if (!names) {
        VLIBC_LOG_TEXT("%s(%s:%d): cannot allocate space for %s, vexa_error=[%X], errno=%s/%d\n", __func__,
                       VLIBC_SRC_FILE, __LINE__, "section list", static_cast<unsigned>(VLIBCErrorCodeGet()),
                       strerror(errno), errno);
        return -1;
    }
    const int ret = VLIBCFileEnumSection(szFile, names.ptr());
    if (ret < 0) {
        VLIBC_LOG_TEXT("%s(%s:%d): Failed to enum %s, ret=%d, vexa_error=[%X], errno=%s/%d\n", __func__, VLIBC_SRC_FILE,
                       __LINE__, services::internal::kDdnsConf, ret, static_cast<unsigned>(VLIBCErrorCodeGet()),
                       strerror(errno), errno);
        return -1;
    }
    VEXA_DDNS_SECTION *head = nullptr;
    int count = 0;
    // An entry that cannot be read is skipped and not counted, so the result can be lower than the
    // list's count.
    for (int i = 0; i < names->count; ++i) {
        const char *name = VLIBCSzListGet(names.get(), i);
        if (!name) {
            VLIBC_LOG_TEXT("%s(%s:%d): cannot get DDNSname from list, vexa_error=[%X]\n", __func__, VLIBC_SRC_FILE,
                           __LINE__, static_cast<unsigned>(VLIBCErrorCodeGet()));
            continue;
        }
        auto *node = static_cast<VEXA_DDNS_SECTION *>(calloc(1, sizeof(VEXA_DDNS_SECTION)));
        if (!node) {
            VLIBC_LOG_TEXT("%s(%s:%d): cannot allocate space for %s, vexa_error=[%X], errno=%s/%d\n", __func__,
                           VLIBC_SRC_FILE, __LINE__, name, static_cast<unsigned>(VLIBCErrorCodeGet()), strerror(errno),
                           errno);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            // Frees the nodes built so far; with none built, head is NULL and the loop there does
            // nothing.
            VEXADDNSSectionFree(head);
            return -1;
        }
        // The name is plain text, never a format.
        snprintf(node->name, sizeof(node->name), "%s", name);
        // Each node goes in front, so names a, b, c come out as c, b, a.
        node->next = head;
        head = node;
        ++count;
    }
    // With no sections, and on failure, *ppList keeps its old value, so callers should set it to
    // NULL beforehand.
    if (count > 0) {
        *ppList = head;
    }
    return count;
}

void VEXADDNSSectionFree(VEXA_DDNS_SECTION *pList)
{
    while (pList) {
        // The link is read before its node is freed.
        VEXA_DDNS_SECTION *next = pList->next;
        free(pList);
        pList = next;
    }
}
