// <volume> and <iscsitrg> of the space map: the reference of a volume or
// LUN space, or a logical volume of a pool.
#include <cstring>
#include <string>

#include "space_int_xml.h"

namespace {

// Reads path and dev_path: false (logged) for another attribute or a value
// that does not fit.
bool TargetAttrsRead(xmlNode *pElement, char (&path)[257], char (&devPath)[128])
{
    for (const xmlAttr *pAttr = pElement->properties; pAttr; pAttr = pAttr->next) {
        const std::string value = storage::internal::SpaceMapAttrText(pAttr);
        const char *name = reinterpret_cast<const char *>(pAttr->name);
        bool ok = true;
        if (std::strcmp(name, "path") == 0) {
            ok = vlibc::FormatInto(path, sizeof(path), "%s", value.c_str());
        } else if (std::strcmp(name, "dev_path") == 0) {
            ok = vlibc::FormatInto(devPath, sizeof(devPath), "%s", value.c_str());
        } else {
            VLIBC_LOG("Unknown attr: '%s'", name);
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return false;
        }
        if (!ok) {
            VLIBC_LOG("Bad value of attr '%s': '%s'", name, value.c_str());
            VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
            return false;
        }
    }
    return true;
}

} // namespace

int VEXASpaceMapVolumeParse(xmlNode *pElement, SPACE_INFO *pSpace)
{
    if (!pElement || !pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char path[257] = "";
    char devPath[128] = "";
    if (!TargetAttrsRead(pElement, path, devPath)) {
        return -1;
    }
    if (pSpace->spaceType == SPACE_TYPE_VOLUME) {
        std::memcpy(pSpace->reference, path, sizeof(pSpace->reference));
        return 0;
    }
    if (pSpace->spaceType == SPACE_TYPE_POOL) {
        return VEXASpaceMapLvAdd(LVM_LV_KIND_VOLUME, path, devPath, pSpace->pVgInfo);
    }
    VLIBC_LOG("can not distinguish which space it is referenced: %d", pSpace->spaceType);
    VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
    return -1;
}

int VEXASpaceMapIscsitrgParse(xmlNode *pElement, SPACE_INFO *pSpace)
{
    if (!pElement || !pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char path[257] = "";
    char devPath[128] = "";
    if (!TargetAttrsRead(pElement, path, devPath)) {
        return -1;
    }
    if (pSpace->spaceType == SPACE_TYPE_LUN) {
        std::memcpy(pSpace->reference, path, sizeof(pSpace->reference));
        return 0;
    }
    if (pSpace->spaceType == SPACE_TYPE_POOL) {
        return VEXASpaceMapLvAdd(LVM_LV_KIND_LUN, path, devPath, pSpace->pVgInfo);
    }
    VLIBC_LOG("not iscsitrg tag");
    VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
    return -1;
}
