// What the patch-analysis functions share.
#pragma once

#include "updt/status.h"
#include "vlibc/file.h"

// A message for the user interface: the key "extramsg" of the message file.
inline void UpdtExtraMsgSet(const char *szText)
{
    VLIBCFileSetKeyValue(SZF_UPDT_MESSAGE, "extramsg", szText, "%s=\"%s\"\n");
}

// major x 100 + (minor mod 100), the version number the release rules use.
inline int UpdtCombinedVersion(int major, int minor)
{
    return major * 100 + minor % 100;
}
