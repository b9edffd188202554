// The share sections of the Samba configuration "/usr/vexa/etc/smb.conf":
// the file regenerated from the share database (its reserved sections
// "global", "home" and "printers" copied from the old file, one section per
// share after them), a share record built from one parsed section, and the
// cleaning of the user lists of a section against the account databases.
#pragma once

#include "vexa/share.h"
#include "vlibc/hash.h"

extern "C" {

// A new share record from the section's pairs (a hash of
// VLIBCFileGetSection); with validate, the user lists are cleaned with
// VLIBShareGetValidUGList. NULL (VLIBC_ERR_BAD_ARGUMENT for a missing name, a missing or
// empty hash, or what VEXAShareAlloc refuses).
VEXA_SHARE *VLIBShareAllocFromConf(const char *szName, const VLIBC_SZ_HASH *pHash, int validate);
// The names of the comma list that are local users, "@"groups or (when a
// domain is joined and Samba enabled) domain accounts, each spelled as its
// database spells it, once, joined with ",": a new heap text the caller
// frees with free, or NULL.
char *VLIBShareGetValidUGList(const char *szList);
// Regenerates smb.conf from the open share database; the caller holds
// lock_smb exclusive. 0; -1 with smb.conf left as it was.
int VEXAShareDBDump(VEXA_SHARE_DB *pShareDb);
// Each name of the comma list once (exact comparison), in place: 1; 0 for
// an empty list; -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OUT_OF_MEMORY).
int RemoveSameUsers(char *szUserList);
// The name of a section header "[name]" in the buffer: 0; -1 (VLIBC_ERR_BAD_ARGUMENT).
int VEXAShareParseSectionName(const char *szLine, char *szBuf, int cbBuf);
}
