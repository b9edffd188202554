// File-system features of the appliance's kernel that this machine's kernel
// lacks or names differently: whether a volume carries the system's
// access-control lists (system call 413 of the appliance's kernel), and
// where a named stream of a file is kept.
//
// Named streams. The system names the streams of a file as the Apple and
// Windows clients do ("com.apple.FinderInfo", "com.apple.ResourceFork",
// "DosStream.x"). Two kinds are kept by the kernel itself:
// - Extended attributes. Linux takes only names inside one of its
//   namespaces ("user.", "trusted.", "security.", "system."); a name
//   outside them is refused with EOPNOTSUPP. A stream name already inside a
//   namespace is used as it is; any other is kept in "user." (the namespace
//   for data that belongs to a user's file), so that "com.apple.FinderInfo"
//   is the attribute "user.com.apple.FinderInfo". The appliance's kernel
//   keeps the system's names as they are, so its build passes them
//   unchanged.
// - The resource fork. Only hfsplus keeps forks; Linux's hfsplus driver
//   shows the fork of FILE as the file FILE/rsrc, which every file of such
//   a volume has (empty when the fork is). Other file systems have no such
//   path (ENOTDIR). This machine has no hfsplus: with the simulated appliance's
//   models linked in, when "/sys/fs/hfsplus/rsrc" exists (its kernel with
//   forks), the fork of an existing absolute FILE is the model file
//   "/sys/fs/hfsplus/rsrc" followed by FILE, made empty on first use.
//
// Access-control lists. On this machine the simulated appliance's models
// answer system call 413 from "/sys/fs/vexa_acl/answers": lines "KIND
// ANSWER PATH" (the first line of the kind and the exact path wins; a
// negative ANSWER is an errno); a call nothing answers (or any call, in a
// program without the models) is not provided (ENOSYS). Every call is recorded as "KIND VALUE PATH" in
// "/sys/fs/vexa_acl/calls" once that folder exists.
#pragma once

#include <stddef.h>

extern "C" {

// Kinds of the ACL capability call.
enum : int {
    PLATFORM_ACL_SUPPORT_VOLUME = 1,
    PLATFORM_ACL_SUPPORT_OTHER = 2,
};

// The kernel's answer for the path: greater than 0 when its file system
// supports the system's access-control lists, 0 when not; -1 with errno.
int PlatformAclSupport(const char *szPath, int iValue, int iKind);

// The kernel's name of the extended attribute that keeps the stream, with
// its NUL, in the buffer: 0; -1 with errno (EINVAL for NULL or an empty
// name, ERANGE when it does not fit).
int PlatformStreamXattrName(const char *szStream, char *szName, size_t cbName);

// Sets the stream as an extended attribute (flags as setxattr's: 1 create
// only, 2 replace only): 0; -1 with errno.
int PlatformStreamXattrSet(const char *szPath, const char *szStream, const void *pValue, size_t cbValue, int flags);

// The path at which the resource fork of the file is read and written as a
// file, in the buffer: 0; -1 with errno (EINVAL, ENAMETOOLONG).
int PlatformResourceForkPath(const char *szPath, char *szFork, size_t cbFork);
}
