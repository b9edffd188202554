/*
 * Adds a deep copy of a caller's section record to the head of a list. The text fields are first
 * checked to end inside their arrays, since the later copying reads them as C strings. The two
 * port lists are then duplicated through PortInfoListDup, so the new record shares no port entries
 * with the caller's. The list is changed only once the copy is complete.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexa/port.h"
#include "vlibc/log.h"

namespace {

// A text field of a caller's record: it must end inside its field.
template <size_t N> bool FieldOk(const char (&field)[N])
{
    return memchr(field, '\0', N) != nullptr;
}

// Source and destination have the same size, so a text that passed FieldOk fits whole with its
// terminator.
template <size_t N> void FieldCopy(char (&dst)[N], const char (&src)[N])
{
    snprintf(dst, N, "%s", src);
}

} // namespace

extern "C" int VLIBServiceComposeSectionInfo(VEXA_SERVICE_CONF_SECTION **ppList,
                                             const VEXA_SERVICE_CONF_SECTION *pSection)
{
    if (!ppList || !pSection || !FieldOk(pSection->szName) || !FieldOk(pSection->szTitleKeySection) ||
        !FieldOk(pSection->szTitleKey) || !FieldOk(pSection->szTitle) || !FieldOk(pSection->szDescKeySection) ||
        !FieldOk(pSection->szDescKey) || !FieldOk(pSection->szDesc)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // Zeroed memory matters for the error path below: VLIBServiceConfSectionFree follows next and
    // both port lists, which must be null until they are filled.
    auto *copy = static_cast<VEXA_SERVICE_CONF_SECTION *>(calloc(1, sizeof(VEXA_SERVICE_CONF_SECTION)));
    if (!copy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate VEXA_SERVICE_CONF_SECTION! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    FieldCopy(copy->szName, pSection->szName);
    FieldCopy(copy->szTitleKeySection, pSection->szTitleKeySection);
    FieldCopy(copy->szTitleKey, pSection->szTitleKey);
    FieldCopy(copy->szTitle, pSection->szTitle);
    FieldCopy(copy->szDescKeySection, pSection->szDescKeySection);
    FieldCopy(copy->szDescKey, pSection->szDescKey);
    FieldCopy(copy->szDesc, pSection->szDesc);
    copy->port_forward = pSection->port_forward;
    if (PortInfoListDup(pSection->pSrcPorts, &copy->pSrcPorts) != 0 ||
        PortInfoListDup(pSection->pDstPorts, &copy->pDstPorts) != 0) {
        VLIBServiceConfSectionFree(copy);
        return -1;
    }
    // Linking comes last, because the cleanup above frees a whole list and would otherwise take
    // the caller's sections with it.
    copy->next = *ppList;
    *ppList = copy;
    return 0;
}
