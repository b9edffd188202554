// The process-wide last error of the system's libraries, and the update-log
// primitives that share its module.
#pragma once

// Core error codes. The class is in the high byte; other families add theirs
// in the same 16-bit space.
enum : int {
    VLIBC_ERR_NONE = 0x0000,
    VLIBC_ERR_BUFFER_TOO_SMALL = 0x0100,
    VLIBC_ERR_OUT_OF_MEMORY = 0x0200,
    VLIBC_ERR_PERMISSION = 0x0300,
    VLIBC_ERR_LOCK = 0x0400,
    VLIBC_ERR_UNLOCK = 0x0500,
    VLIBC_ERR_NO_SOURCE = 0x0600,
    VLIBC_ERR_NOT_REGULAR = 0x0700,
    VLIBC_ERR_OPEN = 0x0900,
    VLIBC_ERR_READ = 0x0A00,
    VLIBC_ERR_WRITE = 0x0B00,
    VLIBC_ERR_LOCK_DIR = 0x0C00,
    VLIBC_ERR_BAD_ARGUMENT = 0x0D00,
    VLIBC_ERR_NOT_FOUND = 0x2000,
    VLIBC_ERR_SECTION_NOT_FOUND = 0x2200,
    VLIBC_ERR_STAT = 0x2700,
    VLIBC_ERR_RENAME = 0x2800,
    VLIBC_ERR_NO_SPACE = 0x2900,
    VLIBC_ERR_EXEC = 0x2A00,
    VLIBC_ERR_TIMEOUT = 0x2E00,
    VLIBC_ERR_FORMAT = 0x3100,
    VLIBC_ERR_UNLINK = 0x3900, // a file or folder could not be removed
    VLIBC_ERR_BAD_FORMAT = 0x4000,
    VLIBC_ERR_CHILD = 0x8000,  // a child, tool or library call failed
    VLIBC_ERR_SIGNAL = 0x8100, // sending a signal failed, or a status text does not parse
    VLIBC_ERR_FORK = 0x9700,
    VLIBC_ERR_NOT_DIR = 0xA000, // the path exists but is no folder
    VLIBC_ERR_DB_FORMAT = 0xB100,
    VLIBC_ERR_NOT_SUPPORTED = 0xD900,
};

extern "C" {

void VLIBCErrorSet(int code, const char *file, int line);
void VLIBCErrorCodeSet(int code);
int VLIBCErrorCodeGet(void);
const char *VLIBCErrorFileGet(void);
int VLIBCErrorLineGet(void);

// Appends message and "\n" to the file, flushed and synced: 0 or -1.
int VLIBCErrorLogSet(const char *path, const char *message);
// Empties the file, creating it when missing.
int VLIBCErrorLogReset(const char *path);
}
