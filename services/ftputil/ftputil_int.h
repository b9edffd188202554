// What the FTP chroot functions share: the files they read, and the readers
// themselves on a given list file, so that a file other programs wrote can
// be read in isolation.
#pragma once

#include <cstdio>

#include "vlibc/list.h"

namespace services::internal {

inline constexpr const char *kFtpChrootFile = "/usr/vexa/etc/ftpchroot.conf";

// VEXAFTPChrootUserEnum on the given list file: the number of names in the
// list, or -1 when the file or the lists fail.
int FtpChrootUserEnum(const char *szFile, VLIBC_SZ_LIST **ppList, int kinds, const char *szName, const char *szDomain);
// FtpChrootUserEnum on the list read from the stream (none: no list file).
int FtpChrootUserEnumStream(FILE *in, VLIBC_SZ_LIST **ppList, int kinds, const char *szName, const char *szDomain);
// VEXAFTPDeleteChrootUser on the given list file: 0, or -1.
int FtpDeleteChrootUser(const char *szFile, const VLIBC_SZ_LIST *pUsers);
// The list read from one stream written to the other without the users'
// lines, comments and empty lines: 0, or -1 when a read or write fails.
int FtpChrootUsersDrop(FILE *in, FILE *out, const VLIBC_SZ_LIST *pUsers);

} // namespace services::internal
