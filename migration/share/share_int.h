// What the share, recycle-bin and Samba steps share: the places of the
// files they convert, the test that finds a rebuilt share database already
// in place, and the one that finds a share database at all.
#pragma once

#include "step/step_int.h"

namespace migration::internal {

inline constexpr const char *kShareDb = "/usr/vexa/etc/vexashare.db";
inline constexpr const char *kShareDbBackup = "/usr/vexa/etc/vexashare.db.bak";
inline constexpr const char *kShareDbDir = "/usr/vexa/etc";
inline constexpr const char *kSmbConf = "/usr/vexa/etc/smb.conf";
inline constexpr const char *kSmbConfCopy = "/usr/vexa/etc/smb.conf.updater.4344";
inline constexpr const char *kSmbPasswd = "/usr/vexa/etc/private/smbpasswd";
inline constexpr const char *kNfsConf = "/etc/nfs/vexa_nfs_conf";

// The longest section name the rebuild takes; a longer one names no share.
inline constexpr int kSectionNameMax = 495;

// 1 when the two database files hold the same records (hidden ones too), 0
// when they differ, -1 when either cannot be read. Both are opened only to
// read: a file that is no database stays where it is, as it is.
int ShareDbSameRecords(const char *szPath, const char *szOtherPath);

// Whether the share database is there as a database of its format, read
// under the shared lock_smb without creating or moving anything; false with
// the error recorded.
bool ShareDbFound();

} // namespace migration::internal
