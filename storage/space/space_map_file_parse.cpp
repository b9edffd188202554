// The space map: which spaces exist and what they are built of, read with
// libxml2 into space records with their groups, arrays and volumes.
#include <libxml/parser.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "space_int_xml.h"

using storage::internal::SpaceMapAttrText;
using storage::internal::SpaceMapIsElement;

namespace {

// The attributes are taken in document order, and this order counts: "reference" copies the path
// read so far into devicePath, so "path" has to stand before it in the element. A text too long
// for its field is logged and emptied, and the space stays in the map.
void SpaceAttrsRead(xmlNode *pElement, SPACE_INFO *pSpace)
{
    for (const xmlAttr *pAttr = pElement->properties; pAttr; pAttr = pAttr->next) {
        const std::string value = SpaceMapAttrText(pAttr);
        if (xmlStrcmp(pAttr->name, BAD_CAST "path") == 0) {
            if (!vlibc::FormatInto(pSpace->path, sizeof(pSpace->path), "%s", value.c_str())) {
                VLIBC_LOG("Too long space path '%s'", value.c_str());
                pSpace->path[0] = '\0';
            }
        } else if (xmlStrcmp(pAttr->name, BAD_CAST "reference") == 0) {
            std::string reference = value;
            // rfind with position 0 tests the prefix only, so "/volume1" is a volume while
            // "/mnt/volume1" falls through to the last branch.
            if (value.rfind("/volume", 0) == 0) {
                pSpace->spaceType = SPACE_TYPE_VOLUME;
            } else if (value == "@storage_pool") {
                pSpace->spaceType = SPACE_TYPE_POOL;
            } else if (value == "@unused") {
                pSpace->spaceType = SPACE_TYPE_UNUSED;
            } else if (value.rfind("@ssd_cache", 0) == 0) {
                // "@ssd_cache", one separator, and the cached space's UUID.
                pSpace->spaceType = SPACE_TYPE_SSD_CACHE;
                // "@ssd_cache" is 10 characters and the separator is the 11th, so the UUID starts
                // at index 11: "@ssd_cache:ab12" gives "ab12", and a bare "@ssd_cache" or
                // "@ssd_cache:" gives an empty reference.
                reference = value.size() > 11 ? value.substr(11) : std::string();
            } else {
                // Whatever matches none of the forms above, an empty value included, is taken for
                // a LUN.
                pSpace->spaceType = SPACE_TYPE_LUN;
            }
            // For a cache this stores only the UUID; the other types keep the attribute's whole
            // text. The type chosen above stands even when the text does not fit.
            if (!vlibc::FormatInto(pSpace->reference, sizeof(pSpace->reference), "%s", reference.c_str())) {
                VLIBC_LOG("Too long space reference '%s'", reference.c_str());
                pSpace->reference[0] = '\0';
            }
            std::memcpy(pSpace->devicePath, pSpace->path, sizeof(pSpace->devicePath));
        }
    }
}

// The attributes of one <lvm> into a new group record: NULL when one is
// unknown or its value does not fit.
LVM_VG_INFO *VgAttrsRead(xmlNode *pElement)
{
    LVM_VG_INFO *pVg = VEXALvmVgInfoAlloc();
    if (!pVg) {
        return nullptr;
    }
    // One bad attribute discards the whole record, so a caller never gets a half-filled group. An
    // attribute that is absent leaves its field as allocated.
    for (const xmlAttr *pAttr = pElement->properties; pAttr; pAttr = pAttr->next) {
        const std::string value = SpaceMapAttrText(pAttr);
        const char *name = reinterpret_cast<const char *>(pAttr->name);
        bool ok = true;
        bool known = true;
        if (std::strcmp(name, "path") == 0) {
            ok = vlibc::FormatInto(pVg->path, sizeof(pVg->path), "%s", value.c_str());
            if (ok && value.rfind("/dev", 0) == 0) {
                // The name is what follows the five characters of "/dev/": "/dev/vg1" gives "vg1",
                // and "/dev" alone gives an empty name. A path outside /dev is only logged; the
                // group is kept without a name taken from it.
                ok = vlibc::FormatInto(pVg->name, sizeof(pVg->name), "%s", value.size() > 5 ? value.c_str() + 5 : "");
            } else if (ok) {
                VLIBC_LOG("Bad vg path: %s", value.c_str());
            }
        } else if (std::strcmp(name, "designed_pv_counts") == 0) {
            ok = storage::internal::SpaceParseInt(value, &pVg->designedPvCount);
        } else if (std::strcmp(name, "uuid") == 0) {
            ok = vlibc::FormatInto(pVg->uuid, sizeof(pVg->uuid), "%s", value.c_str());
        } else if (std::strcmp(name, "status") == 0) {
            // Only the exact word "normal" counts as healthy; any other text, even an empty one,
            // marks the group as crashed.
            pVg->status = value == "normal" ? LVM_VG_STATUS_NORMAL : LVM_VG_STATUS_CRASHED;
        } else if (std::strcmp(name, "total_size") == 0) {
            ok = storage::internal::SpaceParseU64(value, &pVg->totalSize);
        } else if (std::strcmp(name, "free_size") == 0) {
            ok = storage::internal::SpaceParseU64(value, &pVg->freeSize);
        } else if (std::strcmp(name, "pe_size") == 0) {
            ok = storage::internal::SpaceParseU64(value, &pVg->extentSize);
        } else {
            VLIBC_LOG("Unknown attr: '%s'", name);
            // Keeps the message below from being logged as well, since an unknown attribute has
            // already been reported here.
            known = false;
            ok = false;
        }
        if (!ok) {
            if (known) {
                VLIBC_LOG("Bad value of attr '%s': '%s'", name, value.c_str());
            }
            VEXALvmVgInfoFree(pVg);
            return nullptr;
        }
    }
    return pVg;
}

void LvmRead(xmlNode *pElement, SPACE_INFO *pSpace)
{
    LVM_VG_INFO *pVg = VgAttrsRead(pElement);
    // A space holds one group; a second <lvm> replaces the first.
    VEXALvmVgInfoFree(pSpace->pVgInfo);
    // Stored even when NULL, because the old group has just been freed and the space must not go
    // on pointing at it. The arrays of an unreadable <lvm> are then not read at all.
    pSpace->pVgInfo = pVg;
    if (!pVg) {
        return;
    }
    for (xmlNode *pRaids = pElement->children; pRaids; pRaids = pRaids->next) {
        if (!SpaceMapIsElement(pRaids, "raids")) {
            continue;
        }
        for (xmlNode *pRaid = pRaids->children; pRaid; pRaid = pRaid->next) {
            if (SpaceMapIsElement(pRaid, "raid")) {
                // The result is not checked: an array that fails to parse is left out, and the
                // group and its other arrays stay.
                VEXASpaceMapRaidParse(pRaid, pSpace);
            }
        }
    }
    // The group's physical volumes are the paths of the arrays, so this has to run after the
    // <raid> elements are parsed. It walks the list of the whole space, which includes arrays
    // pushed before this <lvm>. A failed push sets the error code and the loop goes on.
    for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
        if (pNode->pInfo && VLIBCSzListPush(&pVg->pPvList, pNode->pInfo->path) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        }
    }
}

void DeviceRead(xmlNode *pElement, SPACE_INFO *pSpace)
{
    for (xmlNode *pChild = pElement->children; pChild; pChild = pChild->next) {
        if (SpaceMapIsElement(pChild, "lvm")) {
            LvmRead(pChild, pSpace);
        } else if (SpaceMapIsElement(pChild, "raid")) {
            // An array directly under <device> has no group around it; only the space's array list
            // grows.
            VEXASpaceMapRaidParse(pChild, pSpace);
        }
    }
}

// The plural and singular forms differ in who decides the type. Inside <volumes> or <iscsitrgs>
// the type from the space's attributes stands, so for a pool each item becomes a logical volume of
// its group. A lone <volume> or <iscsitrg> names the space itself.
void ReferenceRead(xmlNode *pElement, SPACE_INFO *pSpace)
{
    for (xmlNode *pChild = pElement->children; pChild; pChild = pChild->next) {
        if (SpaceMapIsElement(pChild, "volumes")) {
            for (xmlNode *pItem = pChild->children; pItem; pItem = pItem->next) {
                if (SpaceMapIsElement(pItem, "volume")) {
                    VEXASpaceMapVolumeParse(pItem, pSpace);
                }
            }
        } else if (SpaceMapIsElement(pChild, "volume")) {
            // Set before the call, because the parser compares the type with its own and then
            // stores the path as the space's reference instead of adding a logical volume.
            pSpace->spaceType = SPACE_TYPE_VOLUME;
            VEXASpaceMapVolumeParse(pChild, pSpace);
        } else if (SpaceMapIsElement(pChild, "iscsitrgs")) {
            for (xmlNode *pItem = pChild->children; pItem; pItem = pItem->next) {
                if (SpaceMapIsElement(pItem, "iscsitrg")) {
                    VEXASpaceMapIscsitrgParse(pItem, pSpace);
                }
            }
        } else if (SpaceMapIsElement(pChild, "iscsitrg")) {
            pSpace->spaceType = SPACE_TYPE_LUN;
            VEXASpaceMapIscsitrgParse(pChild, pSpace);
        }
    }
}

// The parser's global state goes with every document read.
struct ParserCleanup {
    ~ParserCleanup() { xmlCleanupParser(); }
};

} // namespace

// Returns the number of spaces in the list, or -1 with *ppList untouched. *ppList must be NULL on
// entry, so that no earlier list is lost; on success the caller owns the new one.
int VEXASpaceMapFileParse(const char *szFile, SPACE_INFO **ppList)
{
    if (!szFile || !ppList || *ppList || !std::strstr(szFile, ".xml")) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A missing map is no error: it reads as zero spaces and leaves the list NULL.
    if (access(szFile, F_OK) != 0) {
        return 0;
    }
    // Declared before the document, so it is destroyed after it: the tree is freed first and the
    // parser state last, on the early returns too.
    const ParserCleanup cleanup;
    // No encoding: the map says its own. Nothing it names is fetched.
    const vlibc::Owned<xmlDoc, xmlFreeDoc> doc(xmlReadFile(szFile, nullptr, XML_PARSE_NONET));
    if (!doc) {
        VLIBC_LOG("Failed to parse %s\n", szFile);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    xmlNode *pRoot = xmlDocGetRootElement(doc.get());
    if (!pRoot) {
        VLIBC_LOG("Failed to get root node from %s\n", szFile);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    if (xmlStrcmp(pRoot->name, BAD_CAST "spaces") != 0) {
        VLIBC_LOG("Bad root tag name %s\n", reinterpret_cast<const char *>(pRoot->name));
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    // The list is built locally and handed over at the end. From here on nothing returns -1; a
    // space that cannot be allocated or pushed is skipped.
    SPACE_INFO *pList = nullptr;
    int count = 0;
    for (xmlNode *pNode = pRoot->children; pNode; pNode = pNode->next) {
        if (!SpaceMapIsElement(pNode, "space")) {
            continue;
        }
        SPACE_INFO *pSpace = VEXASpaceInfoAlloc();
        if (!pSpace) {
            VLIBC_LOG("Failed to alloc for space name='%s'", reinterpret_cast<const char *>(pNode->name));
            continue;
        }
        // Attributes come before children because ReferenceRead depends on the type they set. With
        // reference="@storage_pool", <device> then supplies the group and a later <reference> adds
        // its volumes to it.
        SpaceAttrsRead(pNode, pSpace);
        for (xmlNode *pChild = pNode->children; pChild; pChild = pChild->next) {
            if (SpaceMapIsElement(pChild, "device")) {
                DeviceRead(pChild, pSpace);
            } else if (SpaceMapIsElement(pChild, "reference")) {
                ReferenceRead(pChild, pSpace);
            }
        }
        if (VEXASpaceInfoPush(&pList, pSpace) != 0) {
            // The list did not take the record, so it is freed here and not counted, which keeps
            // the count equal to the list's length.
            VEXASpaceInfoListFree(pSpace);
            continue;
        }
        ++count;
    }
    *ppList = pList;
    return count;
}
