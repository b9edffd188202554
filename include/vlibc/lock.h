// Named lock files: advisory locks on the files of "/tmp/lock/" that stand for
// the shared configuration file families, taken by a bit mask.
#pragma once

// The low four bits of a mask carry the flock operation; each bit above
// them names one lock file.
enum : unsigned int {
    VLIBC_LOCK_SH = 0x5, // LOCK_SH | LOCK_NB
    VLIBC_LOCK_EX = 0x6, // LOCK_EX | LOCK_NB
    VLIBC_LOCK_OP_MASK = 0xF,

    VLIBC_LOCK_PW = 0x10,
    VLIBC_LOCK_GR = 0x20,
    VLIBC_LOCK_SMB = 0x40,
    VLIBC_LOCK_RC = 0x80,
    VLIBC_LOCK_HOST = 0x100,
    VLIBC_LOCK_EXPORTS = 0x200,
    VLIBC_LOCK_NW = 0x400,
    VLIBC_LOCK_VEXAINFO = 0x800,
    VLIBC_LOCK_APPLE = 0x1000,
    VLIBC_LOCK_SNMP = 0x2000,
    VLIBC_LOCK_WIN = 0x4000,
    VLIBC_LOCK_TAPEBKP = 0x8000,
    VLIBC_LOCK_CONNECT = 0x10000,
    VLIBC_LOCK_USBIDMAP = 0x20000,
    VLIBC_LOCK_DUSERUID = 0x40000,
    VLIBC_LOCK_DUSERGID = 0x80000,
    VLIBC_LOCK_FSTAB = 0x100000,
    VLIBC_LOCK_HOTSWAP = 0x200000,
    VLIBC_LOCK_SPACE = 0x400000,
    VLIBC_LOCK_TTYS1 = 0x800000,
    VLIBC_LOCK_SRVMGR = 0x1000000,
    VLIBC_LOCK_VEXAMOUNT = 0x2000000,
    VLIBC_LOCK_LUNBKPTASK = 0x4000000,
    VLIBC_LOCK_LUNBKP_ENV = 0x8000000,
    VLIBC_LOCK_PKG = 0x10000000,
    VLIBC_LOCK_FTP_CURRLOG = 0x20000000,
    VLIBC_LOCK_SSHD_REFERNCE = 0x40000000,
    VLIBC_LOCK_SFTP_CURRLOG = 0x80000000,
};

extern "C" {

// Takes every lock named in the mask with the operation of its low four bits,
// retrying every 50 ms for up to `timeout` seconds (-1 for ever, 0 once):
// 0 when all are held; -1 when none of them was taken (VLIBC_ERR_LOCK, or the code
// of VLIBCFileLockCheckDir).
int VLIBCFileLock(unsigned int mask, int timeout);
// Releases one hold of each named lock (operation bits ignored): 0; -1.
int VLIBCFileUnlock(unsigned int mask);
// Makes "/tmp/lock/" and its lock files when missing: 0; -1.
int VLIBCFileLockCheckDir(void);
// Forgets every lock of the process without unlocking (for a fresh child):
// 0; -1 when a close failed.
int VLIBCFileUnlockAll(void);
}
