// The element readers of the space map, which walk libxml2's tree.
#pragma once

#include <libxml/tree.h>

#include <string>

#include "space_int.h"

int VEXASpaceMapRaidParse(xmlNode *pElement, SPACE_INFO *pSpace);
int VEXASpaceMapVolumeParse(xmlNode *pElement, SPACE_INFO *pSpace);
int VEXASpaceMapIscsitrgParse(xmlNode *pElement, SPACE_INFO *pSpace);
int VEXASpaceMapLvAdd(int kind, const char *szReference, const char *szDevPath, LVM_VG_INFO *pVg);

namespace storage::internal {

// The text of an attribute (its text children joined); empty for none.
std::string SpaceMapAttrText(const xmlAttr *pAttr);
// True when the element's name is the given one.
bool SpaceMapIsElement(const xmlNode *pNode, const char *szName);

} // namespace storage::internal
