// One <raid> of the space map into an array record on the space.
#include <cstring>
#include <string>

#include "raid/raid_int.h"
#include "space_int_xml.h"

// Builds the array record on its own and attaches it to the space only when every attribute has
// been accepted. On success the space's list owns the record; each failure after the allocation
// frees it and leaves the list without it.
int VEXASpaceMapRaidParse(xmlNode *pElement, SPACE_INFO *pSpace)
{
    if (!pElement || !pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    RAID_INFO *pRaid = VEXARaidInfoAlloc();
    if (!pRaid) {
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    for (const xmlAttr *pAttr = pElement->properties; pAttr; pAttr = pAttr->next) {
        const std::string value = storage::internal::SpaceMapAttrText(pAttr);
        const char *name = reinterpret_cast<const char *>(pAttr->name);
        bool ok = true;
        if (std::strcmp(name, "path") == 0) {
            ok = vlibc::FormatInto(pRaid->path, sizeof(pRaid->path), "%s", value.c_str());
        } else if (std::strcmp(name, "uuid") == 0) {
            ok = vlibc::FormatInto(pRaid->uuid, sizeof(pRaid->uuid), "%s", value.c_str());
        } else if (std::strcmp(name, "level") == 0) {
            // A "+spare" behind the level does not matter.
            pRaid->level = storage::internal::RaidLevelOfPrefix(value);
            // A missing or unrecognised level is logged but does not reject the array: ok stays
            // true, and the record is kept with the level the lookup gave.
            if (value.empty()) {
                VLIBC_LOG("bad parameters");
            } else if (pRaid->level == 0) {
                VLIBC_LOG("bad parameters: raid_level='%s'", value.c_str());
            }
        } else if (std::strcmp(name, "version") != 0) {
            // "version" is accepted and ignored; any other name not handled above rejects the
            // whole array.
            VLIBC_LOG("Unknown attr: '%s'", name);
            VEXARaidInfoFree(pRaid);
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return -1;
        }
        if (!ok) {
            VLIBC_LOG("Bad value of attr '%s': '%s'", name, value.c_str());
            VEXARaidInfoFree(pRaid);
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return -1;
        }
    }
    if (VEXARaidListPush(&pSpace->pRaidList, pRaid) != 0) {
        // The path is logged before the free below, since it lives inside the record.
        VLIBC_LOG("Failed to push RAID: '%s'", pRaid->path);
        VEXARaidInfoFree(pRaid);
        return -1;
    }
    return 0;
}
