// VLIBC_SZ_LIST: a list of strings in one heap block.
//
// The block is laid out exactly as a list record of a record database stores
// it: six 32-bit header words, then one 32-bit item offset per item growing
// up, and the string bytes growing down from the end of the block. Every
// offset counts from the block's first byte, so a block can be copied,
// stored and read back with one memcpy. The block may move when it grows,
// which is why every operation that can grow it takes the list's address.
#pragma once

enum : int {
    VLIBC_SZ_LIST_UNSORTED = 0,
    VLIBC_SZ_LIST_SORT_BYTE = 0x01, // strcmp order
    VLIBC_SZ_LIST_SORT_CASE = 0x10, // caseless collation of UTF-8 text
    VLIBC_SZ_LIST_NEW = 0x1000,     // VLIBCSzListOr/And: build a new list
    VLIBC_SZ_LIST_HEADER_BYTES = 24,
    VLIBC_SZ_LIST_MIN_BYTES = 512,
};

extern "C" {

typedef struct VLIBC_SZ_LIST {
    int blockSize; // bytes in the block
    int count;     // items
    int bytesFree; // bytes between the item offsets and the string area
    int sortMode;  // VLIBC_SZ_LIST_UNSORTED, _SORT_BYTE or _SORT_CASE
    int areaLow;   // offset of the lowest byte of the string area
    int emptyItem; // offset of the last byte, always NUL: the empty item
    int items[];   // offset of each item's string
} VLIBC_SZ_LIST;

VLIBC_SZ_LIST *VLIBCSzListAlloc(int cbSize);
void VLIBCSzListFree(VLIBC_SZ_LIST *pList);
VLIBC_SZ_LIST *VLIBCSzListReset(VLIBC_SZ_LIST *pList);

// Index at which the copy was stored, or -1. A sorted list ignores the index
// and stores the string at its place in the list's order.
int VLIBCSzListInsert(VLIBC_SZ_LIST **ppList, int index, const char *szValue);
int VLIBCSzListPush(VLIBC_SZ_LIST **ppList, const char *szValue);
int VLIBCSzListInsertFirst(VLIBC_SZ_LIST **ppList, const char *szValue);

// Item strings point into the block: valid until it grows, is reset or freed.
const char *VLIBCSzListGet(const VLIBC_SZ_LIST *pList, int index);
int VLIBCSzListFind(const VLIBC_SZ_LIST *pList, const char *szValue);
int VLIBCSzListCaseFind(const VLIBC_SZ_LIST *pList, const char *szValue);
int VLIBCSzListSet(VLIBC_SZ_LIST **ppList, int index, const char *szValue);
const char *VLIBCSzListRemove(VLIBC_SZ_LIST *pList, int index);
const char *VLIBCSzListRemoveFirst(VLIBC_SZ_LIST *pList);
const char *VLIBCSzListRemoveLast(VLIBC_SZ_LIST *pList);
VLIBC_SZ_LIST *VLIBCSzListCompact(VLIBC_SZ_LIST *pList);
void VLIBCSzListSort(VLIBC_SZ_LIST *pList, int sortMode);

// Joins the items with the separator into the heap buffer *pszBuf of *pcbBuf
// bytes, growing it when needed. Bytes needed (with the NUL), 0 for an empty
// list, -1 on failure.
int VLIBCSzListJoin(const VLIBC_SZ_LIST *pList, const char *szSep, char **pszBuf, int *pcbBuf);

// Union and intersection, in the first list or (flags VLIBC_SZ_LIST_NEW) in
// a new list; NULL on failure.
VLIBC_SZ_LIST *VLIBCSzListOr(VLIBC_SZ_LIST **ppList, const VLIBC_SZ_LIST *pOther, int flags);
VLIBC_SZ_LIST *VLIBCSzListAnd(VLIBC_SZ_LIST *pList, const VLIBC_SZ_LIST *pOther, int flags);
}
