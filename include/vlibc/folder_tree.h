// What mkdir -p and rm -rf do, done in the program, so that no tool is
// started to make a folder or to remove one with all it holds.
#pragma once

#include "vlibc/rewrite.h"

namespace vlibc {

// Makes the folder and every missing folder above it, as "mkdir -p": each
// with the mode 0777 less the umask (a folder above the last also writable
// and searchable by its owner, as mkdir gives it); a folder, or a link to
// one, already there is fine. Each folder made is on the disk when this
// returns (the folder above it synced). 0, or -1 with errno set and the error
// recorded (VLIBC_ERR_NOT_DIR when a part of the path is there but no folder).
int MakeDirs(const char *path, Where where);

// Removes the file, or the folder with all it holds, as "rm -rf": links are
// removed, never followed; a path that is not there is fine. 0, or -1 with
// errno set and the error recorded (VLIBC_ERR_UNLINK) when anything could
// not be removed (the rest is removed all the same).
int RemoveTree(const char *path, Where where);

} // namespace vlibc
