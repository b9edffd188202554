// What the share, recycle-bin and Samba migration steps share beside their
// own steps: the rebuild of the share database from the share sections of
// an older smb.conf, and the metadata-refresh markers of the folders that
// an older share-archive backup recorded.
#pragma once

#include <stdio.h>

#include "vexa/share.h"
#include "vlibc/hash.h"

extern "C" {

// Stores the share that one smb.conf section describes (its pairs in the
// hash) under its name. 0; -1 (VLIBC_ERR_BAD_ARGUMENT for a NULL argument; an empty hash;
// a record the share library refuses, logged).
int ShareDBSetOne(VEXA_SHARE_DB *pShareDb, const VLIBC_SZ_HASH *pHash, const char *szName);

// Stores every share section of the stream in the database; reserved
// sections ("global", "home", "homes", "printers", in any case) are not
// shares, and a section holding a line that is no pair is dropped (logged).
// 0 when the stream was read to its end, -1 otherwise.
int SmbConfShareParse(FILE *fp, VEXA_SHARE_DB *pShareDb);

// Marks, in every folder of every share that holds a share-archive backup,
// the folders its database records for a metadata refresh. 0 once the
// shares could be listed; -1.
int ShareArchiveScan(void);

// Creates "<share>/<folder>/<rest>/.MetaUpdate", where rest is the archived
// path below its volume, unless the archived path is a whole share. Every
// component must stay inside the share (no "..", no absolute part) and no
// link is followed. 0; -1 (logged).
int ShareArchiveTouchMeta(const char *szDstSharePath, const char *szFolder, const char *szArchivedPath);
}
