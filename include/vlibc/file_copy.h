// What the file tools cp and mv do, done in the program, so that no tool is
// started for a copy: the visible result (content, mode, owner, and for a
// preserving copy the times) is theirs, but a new file reaches its place
// through the one rewrite (vlibc/rewrite.h), so that a reader never sees it
// half-written.
#pragma once

#include "vlibc/rewrite.h"

namespace vlibc {

enum class CopyMode {
    // As "cp": an existing target keeps its own mode and owner; a new one
    // gets the source's mode less the umask and the caller's owner.
    Plain,
    // As "cp -p": the target gets the source's mode, owner and times.
    Preserve,
};

// Copies the regular file src to dst, or into the folder dst under the
// source's base name. A source that is no regular file, or a target that is
// the source itself, is refused. 0, or -1 with errno set and the error
// recorded (VLIBC_ERR_NO_SOURCE no source, VLIBC_ERR_NOT_REGULAR not a regular file, VLIBC_ERR_OPEN, VLIBC_ERR_READ,
// VLIBC_ERR_WRITE, VLIBC_ERR_RENAME).
// The copy lasts as `lasting` says (vlibc/rewrite.h): synced by the copy
// itself, or by the caller's sync of its file system at a barrier.
int CopyFile(const char *src, const char *dst, CopyMode mode, Where where, Lasting lasting = Lasting::AtCommit);

// Moves src to dst, or into the folder dst under its base name, as "mv -f":
// a rename, and across file systems a preserving copy after which the
// source is removed. 0, or -1 with errno set and the error recorded.
int MoveFile(const char *src, const char *dst, Where where);

} // namespace vlibc
