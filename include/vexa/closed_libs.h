// The records and entries of the appliance's two closed libraries, as this
// system and the libraries exchange them on this machine: the SSD-cache
// library "/lib/libvexaflashcache.so" and the high-availability library
// "/usr/vexa/vexaha/lib/libvexaha.so". Both are loaded at run time and
// entered through functions looked up by name, so nothing but this header
// makes the two sides agree: every caller casts a looked-up symbol to the
// function type declared here, and a library built against it declares its
// entries with the same types.
//
// The libraries' own records were laid out in 32-bit words that hold text
// pointers; here they are named fields in this machine's ABI (a pointer is 8
// bytes), in the order of those words. What the libraries keep beyond the
// fields named here is their own.
#pragma once

#include <stdint.h>

// A storage space, passed through to the high-availability library as it is.
typedef struct _tag_SPACE_INFO SPACE_INFO;

// ---- SSD-cache library ----------------------------------------------------

inline constexpr const char *kFlashCacheLibraryPath = "/lib/libvexaflashcache.so";
inline constexpr const char *kHaLibraryPath = "/usr/vexa/vexaha/lib/libvexaha.so";

// Cache modes.
enum : int {
    FLASHCACHE_MODE_LOAD = 1,    // load the existing cache
    FLASHCACHE_MODE_CRASHED = 4, // the cache is bypassed
};

// Kinds of FLASHCACHE_SEARCH.
enum : int {
    FLASHCACHE_SEARCH_BY_UUID = 2,      // szKey: the cached space's array UUID
    FLASHCACHE_SEARCH_BY_REFERENCE = 5, // szReferencePath: the cached space's reference
    FLASHCACHE_SEARCH_BY_DEVICE = 6,    // szKey: a layer device
};

// The settings block that a cache configuration hands to the create record
// whole: the mode and the three words after it.
typedef struct _tag_FLASHCACHE_MODE {
    int32_t mode; // FLASHCACHE_MODE_* or another mode of the library's
    int32_t option[3];
} FLASHCACHE_MODE;

// A cache configuration, allocated and freed by the library.
typedef struct _tag_FLASHCACHE_CONFIG {
    char *szSsdUuid;       // UUID of the SSD-cache space that holds the cache
    char *szCacheDevice;   // the cache device
    char *szSpaceUuid;     // UUID of the cached space's array
    char *szSizeDevice;    // the device whose size bounds the cache; names the configuration in messages
    char *szReferencePath; // reference path of the cached space
    FLASHCACHE_MODE mode;
    char *szSsdDisks;      // the SSD array's members as "container-position" items joined by ","
    int32_t usable;        // 1 when the SSD array is not crashed and the mode is not FLASHCACHE_MODE_CRASHED
    uint64_t ullCacheSize; // bytes
    // In an object of VEXAFlashCacheConfigGet: the ids ("ssd_%d") of every
    // cache the library has stored, ended by NULL; NULL when it has none.
    // The library's, freed with the object.
    char **ppszCacheIds;
} FLASHCACHE_CONFIG;

// The input of VEXAFlashCacheCreate; the caller clears it first.
typedef struct _tag_FLASHCACHE_CREATE {
    const char *szCacheDevice;
    const char *szDevice; // the device under the cache
    uint64_t ullSizeKiB;
    FLASHCACHE_MODE mode;
} FLASHCACHE_CREATE;

// The input of the searches; the caller clears it first.
typedef struct _tag_FLASHCACHE_SEARCH {
    int32_t kind;                // FLASHCACHE_SEARCH_*
    const char *szKey;           // kinds FLASHCACHE_SEARCH_BY_UUID and FLASHCACHE_SEARCH_BY_DEVICE
    const char *szReferencePath; // kind FLASHCACHE_SEARCH_BY_REFERENCE
} FLASHCACHE_SEARCH;

// The statistics of one cache, in the array that VEXAFlashCacheStatGet
// returns (freed with VEXAFlashCacheStatFree).
typedef struct _tag_FLASHCACHE_STAT {
    char *szCacheName;          // also the path of the SSD-cache space that holds the cache
    int32_t destroyAfterUnload; // 1 when the cache must be destroyed once unloaded
} FLASHCACHE_STAT;

extern "C" {

// The library's entries, looked up by these names. "Negative" is failure.
// A new configuration in *ppConfig (iReserved is 0).
typedef int VEXA_FLASHCACHE_CONFIG_GET(int iReserved, FLASHCACHE_CONFIG **ppConfig);
typedef void VEXA_FLASHCACHE_CONFIG_FREE(FLASHCACHE_CONFIG *pConfig);
// 1 when a stored configuration matches: it is copied into pConfig and
// *piAnswer is set to 1; 0 when none matches.
typedef int VEXA_FLASHCACHE_CONF_SEARCH(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_CONFIG *pConfig, int *piAnswer);
typedef int VEXA_FLASHCACHE_CONFIG_SET(const FLASHCACHE_CONFIG *pConfig);
typedef int VEXA_FLASHCACHE_CONFIG_DELETE(const FLASHCACHE_SEARCH *pSearch);
// Builds a cache device; its path goes into szOut.
typedef int VEXA_FLASHCACHE_CREATE(const FLASHCACHE_CREATE *pCreate, char *szOut, int cbOut);
// Loads an existing cache over szDevice; its path goes into szOut.
typedef int VEXA_FLASHCACHE_LOAD(const char *szCacheDevice, const char *szDevice, char *szOut, int cbOut);
typedef int VEXA_FLASHCACHE_UNLOAD(const char *szCacheDevice);
typedef int VEXA_FLASHCACHE_DESTROY(const char *szCacheName);
// The number of caches found (0 none), with their statistics in *ppStat.
typedef int VEXA_FLASHCACHE_STAT_GET(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_STAT **ppStat);
typedef void VEXA_FLASHCACHE_STAT_FREE(FLASHCACHE_STAT **ppStat);
// Sets a switch of a cache ("fast_remove" is switch 4).
typedef int VEXA_FLASHCACHE_DO_SYSCTL_SET(int iSwitch, int iValue, const char *szCacheName, const char *szDevice);
// The total size of the caches in bytes (szCacheDevice NULL: all of them).
typedef int64_t VEXA_FLASHCACHE_CACHE_SIZE_GET(const char *szCacheDevice);
// The cache size in bytes that ullMemory bytes of memory can serve with
// blocks of uBlockSize bytes.
typedef int VEXA_FLASHCACHE_COUNT_BY_MEM_SIZE(uint64_t ullMemory, uint32_t uBlockSize, int iFlags,
                                              uint64_t *pullCacheSize);

// ---- High-availability library ----------------------------------------------

// Sets the library up; -1 on failure.
typedef int VEXA_HA_ENV_PATH_INIT(void);
typedef int VEXA_HA_GET_HEARTBEAT_IF(char *szIfname, int cbIfname);
typedef int VEXA_HA_DRBD_NAME_GET(const SPACE_INFO *pSpace, char *szDevice, int cbDevice);
typedef int VEXA_HA_SPACE_CREATE(const SPACE_INFO *pSpace, const char *szDevice);
typedef int VEXA_HA_SPACE_DELETE(const SPACE_INFO *pSpace);
typedef int VEXA_HA_SPACE_EXPAND_RESIZE(const SPACE_INFO *pSpace, const char *szDevice);
typedef int VEXA_HA_DUMP_DISK_CONF(void *pReserved);
// The size the library imposes on a partition (0: none).
typedef uint64_t VEXA_HA_GET_PARTITION_SIZE(const char *szPath, int iPartNum);
}
