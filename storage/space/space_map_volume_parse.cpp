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

// The element as its own space's reference (a space of ownType), or as a
// logical volume of kind lvKind of a pool: 0 or -1 as the readers answer,
// 1 when the space is of neither type (the caller says why).
int TargetParse(xmlNode *pElement, SPACE_INFO *pSpace, int ownType, int lvKind)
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
    if (pSpace->spaceType == ownType) {
        std::memcpy(pSpace->reference, path, sizeof(pSpace->reference));
        return 0;
    }
    if (pSpace->spaceType == SPACE_TYPE_POOL) {
        return VEXASpaceMapLvAdd(lvKind, path, devPath, pSpace->pVgInfo);
    }
    VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
    return 1;
}

} // namespace

int VEXASpaceMapVolumeParse(xmlNode *pElement, SPACE_INFO *pSpace)
{
    const int rc = TargetParse(pElement, pSpace, SPACE_TYPE_VOLUME, LVM_LV_KIND_VOLUME);
    if (rc == 1) {
        VLIBC_LOG("can not distinguish which space it is referenced: %d", pSpace->spaceType);
        return -1;
    }
    return rc;
}

int VEXASpaceMapIscsitrgParse(xmlNode *pElement, SPACE_INFO *pSpace)
{
    const int rc = TargetParse(pElement, pSpace, SPACE_TYPE_LUN, LVM_LV_KIND_LUN);
    if (rc == 1) {
        VLIBC_LOG("not iscsitrg tag");
        return -1;
    }
    return rc;
}
