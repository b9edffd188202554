// The store of named streams: extended attributes, Apple Finder information
// and the system's own per-folder data kept as ordinary files in a folder
// "@eaDir" beside the file or folder they belong to; the AppleDouble
// companion path "._NAME"; and the writing of one named stream of a file.
#pragma once

#include <stddef.h>

enum : int {
    VEXA_ERR_EA_TOO_LONG = 0xC300, // a path or name does not fit (errno ENAMETOOLONG from the builders)
    VEXA_ERR_EA_EUID = 0x3C00,     // the effective user could not be changed, or a folder not made
};

// Stream path forms of VEXAEAPath and VEXAEADirPath.
enum : int {
    VEXA_EA_FORM_FOLDER = 0, // PARENT/@eaDir/NAME/STREAM (folder: PARENT/@eaDir/NAME)
    VEXA_EA_FORM_FLAT = 1,   // PARENT/@eaDir/SHORTNAME@STREAM (folder: PARENT/@eaDir)
};

// Stores of VEXAEAPath.
enum : int {
    VEXA_EA_STORE_EADIR = 0,
    VEXA_EA_STORE_APPLEDOUBLE = 1,
};

// Names the longest flat stream name is cut to.
enum : int { VEXA_EA_SHORT_NAME_MAX = 242 };

extern "C" {

// The path of a stream of the file or folder: 0; -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OUT_OF_MEMORY,
// VEXA_ERR_EA_TOO_LONG).
int VEXAEAPath(int form, const char *szPath, const char *szStream, char *szBuf, int cbBuf, int store);
// The store folder of the file or folder: 0; -1 (VLIBC_ERR_BAD_ARGUMENT with ENOENT,
// VLIBC_ERR_OUT_OF_MEMORY, VEXA_ERR_EA_TOO_LONG with ENAMETOOLONG).
int VEXAEADirPath(int form, const char *szPath, char *szBuf, int cbBuf);
// The AppleDouble companion "PARENT/._NAME": 0; -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OUT_OF_MEMORY,
// VEXA_ERR_EA_TOO_LONG for a name of more than 253 bytes or a result that does not fit).
int VEXAEAAdPath(const char *szPath, char *szBuf, int cbBuf);
// Makes the store folder (with a non-zero parent flag its parent first),
// as root, readable and writable by every file service: 0; -1 (VLIBC_ERR_BAD_ARGUMENT,
// VEXA_ERR_EA_EUID, VLIBC_ERR_BUFFER_TOO_SMALL, VLIBC_ERR_EXEC). A folder that exists counts as made.
int VEXAEAMkdir(int blParent, const char *szEADirPath);
// Writes the named stream of the file (flags as setxattr's: 1 create only,
// 2 replace only): 0; -1 with errno (VLIBC_ERR_BAD_ARGUMENT for bad arguments, VLIBC_ERR_NOT_REGULAR for
// a resource fork of a folder).
int VEXAEAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags);

// The builder behind VEXAEAPath's @eaDir store: 0; -1.
int EaPathBuild(int form, const char *szPath, const char *szStream, char *szBuf, int cbBuf);
// Makes one store folder: 0; -1.
int EaMkdirWorker(const char *szEADirPath);
// Writes the resource fork of a file: 0; -1 with errno.
int EaResourceForkWrite(const char *szPath, const void *pValue, int cbValue, int flags);
}
