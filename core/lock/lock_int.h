// What the named-lock functions share: the process-wide lock table.
#pragma once

#include <cstdio>

#include "vlibc/lock.h"

// One row of the lock table. The order of the rows is the order in which a
// mask's locks are taken, which every program of the appliance shares: two
// processes that take the same set always take it in the same order.
struct VLIBC_LOCK_ENTRY {
    FILE *stream; // open while held, NULL otherwise
    const char *path;
    unsigned int bit;
    int refcount; // holds of this process, 0 when not held
    int heldOp;   // operation of the current (or last) hold
};

namespace core::internal {

// Without a final slash: lstat of "/tmp/lock/" would follow a link.
inline constexpr const char *kLockDir = "/tmp/lock";

// Mode of lock files we create: other programs open them read-only.
inline constexpr unsigned int kLockFileMode = 0644;

// Last row: empty path and bit 0.
inline VLIBC_LOCK_ENTRY gLockTable[] = {
    {nullptr, "/tmp/lock/lock_vexainfo", VLIBC_LOCK_VEXAINFO, 0, 0},
    {nullptr, "/tmp/lock/lock_pw", VLIBC_LOCK_PW, 0, 0},
    {nullptr, "/tmp/lock/lock_gr", VLIBC_LOCK_GR, 0, 0},
    {nullptr, "/tmp/lock/lock_rc", VLIBC_LOCK_RC, 0, 0},
    {nullptr, "/tmp/lock/lock_host", VLIBC_LOCK_HOST, 0, 0},
    {nullptr, "/tmp/lock/lock_smb", VLIBC_LOCK_SMB, 0, 0},
    {nullptr, "/tmp/lock/lock_exports", VLIBC_LOCK_EXPORTS, 0, 0},
    {nullptr, "/tmp/lock/lock_nw", VLIBC_LOCK_NW, 0, 0},
    {nullptr, "/tmp/lock/lock_apple", VLIBC_LOCK_APPLE, 0, 0},
    {nullptr, "/tmp/lock/lock_snmp", VLIBC_LOCK_SNMP, 0, 0},
    {nullptr, "/tmp/lock/lock_win", VLIBC_LOCK_WIN, 0, 0},
    {nullptr, "/tmp/lock/lock_tapebkp", VLIBC_LOCK_TAPEBKP, 0, 0},
    {nullptr, "/tmp/lock/lock_connect", VLIBC_LOCK_CONNECT, 0, 0},
    {nullptr, "/tmp/lock/lock_usbidmap", VLIBC_LOCK_USBIDMAP, 0, 0},
    {nullptr, "/tmp/lock/lock_duseruid", VLIBC_LOCK_DUSERUID, 0, 0},
    {nullptr, "/tmp/lock/lock_dusergid", VLIBC_LOCK_DUSERGID, 0, 0},
    {nullptr, "/tmp/lock/lock_fstab", VLIBC_LOCK_FSTAB, 0, 0},
    {nullptr, "/tmp/lock/lock_hotswap", VLIBC_LOCK_HOTSWAP, 0, 0},
    {nullptr, "/tmp/lock/lock_space", VLIBC_LOCK_SPACE, 0, 0},
    {nullptr, "/tmp/lock/lock_ttys1", VLIBC_LOCK_TTYS1, 0, 0},
    {nullptr, "/tmp/lock/lock_srvmgr", VLIBC_LOCK_SRVMGR, 0, 0},
    {nullptr, "/tmp/lock/lock_vexamount", VLIBC_LOCK_VEXAMOUNT, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkptask", VLIBC_LOCK_LUNBKPTASK, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkp_env", VLIBC_LOCK_LUNBKP_ENV, 0, 0},
    {nullptr, "/tmp/lock/lock_pkg", VLIBC_LOCK_PKG, 0, 0},
    {nullptr, "/tmp/lock/lock_ftp_currlog", VLIBC_LOCK_FTP_CURRLOG, 0, 0},
    {nullptr, "/tmp/lock/lock_sshd_refernce", VLIBC_LOCK_SSHD_REFERNCE, 0, 0},
    {nullptr, "/tmp/lock/lock_sftp_currlog", VLIBC_LOCK_SFTP_CURRLOG, 0, 0},
    {nullptr, "", 0, 0, 0},
};

} // namespace core::internal
