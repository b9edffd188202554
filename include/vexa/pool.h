// The pool meta store: small key-value facts a storage pool keeps about its
// logical volumes (the LUN name of an "iscsi_" LV, the SSD-cache settings of
// an LV) in its reserved LV "vexa_vg_reserved_area", as a header and
// fixed-size slots; and the mapping between a pool's LV names and the volume
// paths or LUN names they stand for.
#pragma once

#include <stdint.h>

#include "vexa/sblock.h"
#include "vlibc/hash.h"

// Error codes of the pool meta store beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_POOL_META_KEY_EXISTS = 0x2100, // Set of a key that a live slot already has
};

enum : int {
    POOL_META_VERSION = 1,       // the only version there is
    POOL_META_FIELD_SIZE = 1024, // a key or a value field; texts of at most 1023 characters
};

extern "C" {

// The store's header as it lies at offset 0 (integers big-endian on disk).
typedef struct _tag_POOL_META_HEADER {
    char magic[64]; // "VEXAMARK_POOL_META_SUPER_BLOCK"
    uint32_t version;
    uint32_t count; // live slots
} POOL_META_HEADER;

// An open store; the caller zeroes it before opening.
typedef struct _tag_POOL_META_HANDLE {
    int fd; // -1 when closed
    char path[260];
    POOL_META_HEADER header;
} POOL_META_HANDLE;

// The operators of one store version, in this order.
typedef struct _tag_POOL_META_OPERATOR {
    // 0; -1 (VEXA_ERR_POOL_META_KEY_EXISTS when a live slot has the key).
    int (*Set)(POOL_META_HANDLE *pHandle, const char *szKey, const char *szValue);
    // 1 with the value, 0 not found, -1.
    int (*Get)(POOL_META_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf);
    // 1 with the key of the first live slot holding the value, 0, -1.
    int (*KeyGet)(POOL_META_HANDLE *pHandle, const char *szValue, char *szBuf, int cbBuf);
    // 1 updated, 0 not found, -1.
    int (*Update)(POOL_META_HANDLE *pHandle, const char *szKey, const char *szValue);
    // 1 deleted, 0 not found, -1.
    int (*Delete)(POOL_META_HANDLE *pHandle, const char *szKey);
    // 0 with every live key and value set in the existing hash, -1.
    int (*Enum)(POOL_META_HANDLE *pHandle, VLIBC_SZ_HASH **ppHash);
} POOL_META_OPERATOR;

// One lookup of VEXASpacePoolMetaGet: by key when it is set, else by value.
typedef struct _tag_POOL_META_QUERY {
    const char *szKey;
    const char *szValue;
} POOL_META_QUERY;

// What VEXASpacePoolLvNameParse maps.
typedef struct _tag_POOL_LV_NAME_QUERY {
    const VEXA_BLOCK *pBlock; // the pool's per-disk block, or NULL
    const char *szLvName;
    const char *szVgPath; // "/dev/vg" and a number
} POOL_LV_NAME_QUERY;

// What VEXASpacePoolLvNameGenerate names.
typedef struct _tag_POOL_LV_NAME_REQUEST {
    const char *szReference;  // "/volume" and a number, "lv", or a LUN name
    const char *szPoolPath;   // the pool's VG path; needed for a LUN
    const char *szPresetName; // or NULL or empty
} POOL_LV_NAME_REQUEST;

// Opens the store of the VG with O_RDONLY or O_RDWR, checks its header and
// copies the operators of its version: 0 or -1.
int VEXASpacePoolMetaOpen(const char *szVgPath, int iFlags, POOL_META_HANDLE *pHandle, POOL_META_OPERATOR *pOps);
void VEXASpacePoolMetaClose(POOL_META_HANDLE *pHandle);

int PoolMetaV1Set(POOL_META_HANDLE *pHandle, const char *szKey, const char *szValue);
int PoolMetaV1Get(POOL_META_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf);
int PoolMetaV1KeyGet(POOL_META_HANDLE *pHandle, const char *szValue, char *szBuf, int cbBuf);
int PoolMetaV1Update(POOL_META_HANDLE *pHandle, const char *szKey, const char *szValue);
int PoolMetaV1Delete(POOL_META_HANDLE *pHandle, const char *szKey);
int PoolMetaV1Enum(POOL_META_HANDLE *pHandle, VLIBC_SZ_HASH **ppHash);

// The store opened for one operation.
int VEXASpacePoolMetaEnum(const char *szVgPath, VLIBC_SZ_HASH **ppHash);
int VEXASpacePoolMetaGet(const char *szVgPath, const POOL_META_QUERY *pQuery, char *szBuf, int cbBuf);
int VEXASpacePoolMetaDelete(const char *szVgPath, const char *szKey);

// The header at the descriptor's position: 0 or -1.
int VEXASpacePoolMetaHeaderRead(int fd, POOL_META_HEADER *pHeader);
// The handle's header written at offset 0: 0 or -1.
int VEXASpacePoolMetaHeaderSet(POOL_META_HANDLE *pHandle);
// A 1024-byte field, and a big-endian 32-bit integer, at the descriptor's
// position; each moves exactly its size: 0 or -1.
int VEXASpacePoolMetaStrRead(int fd, char *szBuf);
int VEXASpacePoolMetaStrWrite(int fd, const char *szText);
int VEXASpacePoolMetaIntRead(int fd, uint32_t *pValue);
int VEXASpacePoolMetaIntWrite(int fd, uint32_t value);

// The volume path or LUN name an LV of the pool stands for, and its space
// type in *piKind: 0 or -1.
int VEXASpacePoolLvNameParse(const POOL_LV_NAME_QUERY *pQuery, char *szBuf, int cbBuf, int *piKind);
// The LV name of a new volume or LUN of the pool: 0 or -1.
int VEXASpacePoolLvNameGenerate(const POOL_LV_NAME_REQUEST *pRequest, char *szBuf, int cbBuf);
}
