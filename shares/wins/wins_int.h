// What the functions of the SMB global options share.
#pragma once

#include "smb/smb_int.h"
#include "vexa/wins.h"

namespace shares::internal {

// VLIBWinsGetAdvConf from the given file.
int WinsAdvConfRead(const char *szFile, VEXA_WIN_ADVCONF *pConf);

} // namespace shares::internal
