// What the named-lock functions share: the process-wide lock table.
#pragma once

#include <cstdio>

// One row of the lock table. The order of the rows is the order in which a
// mask's locks are taken, which every program of the appliance shares: two
// processes that take the same set always take it in the same order.
struct VLIBC_LOCK_ENTRY {
    FILE *stream;      // open while held, NULL otherwise
    const char *path;
    unsigned int bit;
    int refcount;      // holds of this process, 0 when not held
    int heldOp;        // operation of the current (or last) hold
};

// Without a final slash: lstat of "/tmp/lock/" would follow a link.
inline constexpr const char *kVlibcLockDir = "/tmp/lock";

// Mode of lock files we create: other programs open them read-only.
inline constexpr unsigned int kVlibcLockFileMode = 0644;

// Last row: empty path and bit 0.
inline VLIBC_LOCK_ENTRY gVlibcLockTable[] = {
    {nullptr, "/tmp/lock/lock_vexainfo", 0x800, 0, 0},
    {nullptr, "/tmp/lock/lock_pw", 0x10, 0, 0},
    {nullptr, "/tmp/lock/lock_gr", 0x20, 0, 0},
    {nullptr, "/tmp/lock/lock_rc", 0x80, 0, 0},
    {nullptr, "/tmp/lock/lock_host", 0x100, 0, 0},
    {nullptr, "/tmp/lock/lock_smb", 0x40, 0, 0},
    {nullptr, "/tmp/lock/lock_exports", 0x200, 0, 0},
    {nullptr, "/tmp/lock/lock_nw", 0x400, 0, 0},
    {nullptr, "/tmp/lock/lock_apple", 0x1000, 0, 0},
    {nullptr, "/tmp/lock/lock_snmp", 0x2000, 0, 0},
    {nullptr, "/tmp/lock/lock_win", 0x4000, 0, 0},
    {nullptr, "/tmp/lock/lock_tapebkp", 0x8000, 0, 0},
    {nullptr, "/tmp/lock/lock_connect", 0x10000, 0, 0},
    {nullptr, "/tmp/lock/lock_usbidmap", 0x20000, 0, 0},
    {nullptr, "/tmp/lock/lock_duseruid", 0x40000, 0, 0},
    {nullptr, "/tmp/lock/lock_dusergid", 0x80000, 0, 0},
    {nullptr, "/tmp/lock/lock_fstab", 0x100000, 0, 0},
    {nullptr, "/tmp/lock/lock_hotswap", 0x200000, 0, 0},
    {nullptr, "/tmp/lock/lock_space", 0x400000, 0, 0},
    {nullptr, "/tmp/lock/lock_ttys1", 0x800000, 0, 0},
    {nullptr, "/tmp/lock/lock_srvmgr", 0x1000000, 0, 0},
    {nullptr, "/tmp/lock/lock_vexamount", 0x2000000, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkptask", 0x4000000, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkp_env", 0x8000000, 0, 0},
    {nullptr, "/tmp/lock/lock_pkg", 0x10000000, 0, 0},
    {nullptr, "/tmp/lock/lock_ftp_currlog", 0x20000000, 0, 0},
    {nullptr, "/tmp/lock/lock_sshd_refernce", 0x40000000, 0, 0},
    {nullptr, "/tmp/lock/lock_sftp_currlog", 0x80000000, 0, 0},
    {nullptr, "", 0, 0, 0},
};
