// Our declarations of the calling interface of the 4.4BSD `db` library
// (Berkeley DB 1.85), whose btree files the record databases are. Debian's
// libdb1-compat ships the library (libdb1.so.2) without a header; these are
// the documented records, flags and entry point, nothing more. Later
// Berkeley DB versions offer the same calls over another file format, so
// they must not be linked in its place.
#pragma once

#include <cstddef>

extern "C" {

// One key or data item: the library's own memory after get and seq, valid
// until the next call on the handle.
typedef struct {
    void *data;
    size_t size;
} DBT;

typedef enum { DB_BTREE, DB_HASH, DB_RECNO } DBTYPE;

// An open database: the access method's operations. Each returns 0 for
// success, 1 for "no such key" (get, del, seq) or a key that exists
// (put with R_NOOVERWRITE), -1 with errno for failure.
typedef struct DB185 {
    DBTYPE type;
    int (*close)(struct DB185 *);
    int (*del)(const struct DB185 *, const DBT *, unsigned int);
    int (*get)(const struct DB185 *, const DBT *, DBT *, unsigned int);
    int (*put)(const struct DB185 *, DBT *, const DBT *, unsigned int);
    int (*seq)(const struct DB185 *, DBT *, DBT *, unsigned int);
    int (*sync)(const struct DB185 *, unsigned int);
    void *internal;
    int (*fd)(const struct DB185 *);
} DB;

// Flags of put, del and seq.
enum : unsigned int {
    R_CURSOR = 1,
    R_FIRST = 3,
    R_IAFTER = 4,
    R_IBEFORE = 5,
    R_LAST = 6,
    R_NEXT = 7,
    R_NOOVERWRITE = 8,
    R_PREV = 9,
    R_SETCURSOR = 10,
    R_RECNOSYNC = 11,
};

// Btree settings; zero fields take the library's defaults.
typedef struct {
    unsigned long flags;
    unsigned int cachesize;
    int maxkeypage;
    int minkeypage;
    unsigned int psize;
    int (*compare)(const DBT *, const DBT *);
    size_t (*prefix)(const DBT *, const DBT *);
    int lorder;
} BTREEINFO;

// BTREEINFO flag: allow duplicate keys.
enum : unsigned long { R_DUP = 0x01 };

// The library exports its entry point under its internal name only.
DB *dbopen(const char *file, int flags, int mode, DBTYPE type, const void *openinfo) __asm__("__dbopen");
}
