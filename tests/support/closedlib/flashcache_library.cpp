// The appliance's SSD-cache library for the simulated appliance, placed at
// "/lib/libvexaflashcache.so" (closedlib_fixture.h). Each entry logs its
// arguments and answers what "vexaflashcache.answers" scripts:
// "<name>.ret" (default 0), "<name>.out" for the entries that fill a
// buffer, and the fields of the records it hands out (".ids": the stored
// caches' ids, separated by ",").
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "double_io.h"
#include "vexa/closed_libs.h"

namespace {

using namespace vexasim::closedlib;

// Names the ".answers" and ".calls" files, so it has to stay the same as the name the fixture
// passes.
constexpr const char *kLib = "vexaflashcache";

// Stays at 64 bits for the entry that returns a size; the entries that return an int narrow it
// themselves.
long long Ret(const char *szName, long long fallback = 0)
{
    return AnswerNumber(kLib, std::string(szName) + ".ret", fallback);
}

// The tabs make each field a separate argument when the fixture reads the log back, so a test can
// compare "kind=1" by itself. A missing record is logged as the single argument "(null)".
std::string Search(const FLASHCACHE_SEARCH *p)
{
    if (!p) {
        return "(null)";
    }
    return Text("kind=%d\tkey=%s\treference=%s", p->kind, Shown(p->szKey), Shown(p->szReferencePath));
}

// Gives one "name=value" argument for each field shown; the list of cache ids is not among them.
// Text formats into 1024 bytes, so a longer line is cut.
std::string Config(const FLASHCACHE_CONFIG *p)
{
    if (!p) {
        return "(null)";
    }
    return Text("ssd=%s\tcache=%s\tuuid=%s\tsizedev=%s\treference=%s\tmode=%d\tdisks=%s\tusable=%d\tsize=%llu",
                Shown(p->szSsdUuid), Shown(p->szCacheDevice), Shown(p->szSpaceUuid), Shown(p->szSizeDevice),
                Shown(p->szReferencePath), p->mode.mode, Shown(p->szSsdDisks), p->usable,
                static_cast<unsigned long long>(p->ullCacheSize));
}

// Keeps "not scripted" apart from "scripted as empty": without the key the field is NULL, while a
// line "<key>=" gives an empty string. The copy is on the C heap and is released by
// FreeConfigFields.
char *Copy(const std::string &key)
{
    return Answered(kLib, key) ? strdup(Answer(kLib, key, "").c_str()) : nullptr;
}

// The stored caches' ids of a ","-separated answer, ended by NULL; NULL
// when the answer is not there.
char **Ids(const std::string &key)
{
    if (!Answered(kLib, key)) {
        return nullptr;
    }
    const std::string text = Answer(kLib, key, "");
    std::vector<std::string> ids;
    // For "a,b" the first round takes "a" and moves to 2, the second takes "b" and moves to 4,
    // which ends the loop. A comma at the very end adds no empty id, but two commas in a row do.
    // An empty answer gives a list that holds only the ending NULL.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        ids.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    // The extra element, zeroed by calloc, is the NULL that ends the list.
    auto **pp = static_cast<char **>(std::calloc(ids.size() + 1, sizeof(char *)));
    for (std::size_t i = 0; pp && i < ids.size(); ++i) {
        pp[i] = strdup(ids[i].c_str());
    }
    return pp;
}

// A configuration's fields from the answers "<prefix>.<field>".
void FillConfig(FLASHCACHE_CONFIG *p, const std::string &prefix)
{
    // The pointers are overwritten without being freed, so the record must be freshly zeroed or
    // have passed through FreeConfigFields. The field "usable" is not scripted and keeps the value
    // it had.
    p->szSsdUuid = Copy(prefix + ".ssd");
    p->szCacheDevice = Copy(prefix + ".cache");
    p->szSpaceUuid = Copy(prefix + ".uuid");
    p->szSizeDevice = Copy(prefix + ".sizedev");
    p->szReferencePath = Copy(prefix + ".reference");
    p->mode.mode = static_cast<int32_t>(AnswerNumber(kLib, prefix + ".mode", 0));
    p->szSsdDisks = Copy(prefix + ".disks");
    p->ullCacheSize = static_cast<uint64_t>(AnswerNumber(kLib, prefix + ".size", 0));
    p->ppszCacheIds = Ids(prefix + ".ids");
}

// Releases what the fields point to, but neither the record nor the pointers' old values. The
// caller has to refill the record or free it right after, or the next free would hit the same
// blocks again.
void FreeConfigFields(FLASHCACHE_CONFIG *p)
{
    for (char *sz :
         {p->szSsdUuid, p->szCacheDevice, p->szSpaceUuid, p->szSizeDevice, p->szReferencePath, p->szSsdDisks}) {
        std::free(sz);
    }
    for (char **pp = p->ppszCacheIds; pp && *pp; ++pp) {
        std::free(*pp);
    }
    std::free(p->ppszCacheIds);
}

} // namespace

extern "C" {

// Each entry is declared with its type from the shared header, so a definition below that drifts
// from it does not compile: functions with C linkage cannot be overloaded.
VEXA_FLASHCACHE_CONFIG_GET VEXAFlashCacheConfigGet;
VEXA_FLASHCACHE_CONFIG_FREE VEXAFlashCacheConfigFree;
VEXA_FLASHCACHE_CONF_SEARCH VEXAFlashCacheConfSearch;
VEXA_FLASHCACHE_CONFIG_SET VEXAFlashCacheConfigSet;
VEXA_FLASHCACHE_CONFIG_DELETE VEXAFlashCacheConfigDelete;
VEXA_FLASHCACHE_CREATE VEXAFlashCacheCreate;
VEXA_FLASHCACHE_LOAD VEXAFlashCacheLoad;
VEXA_FLASHCACHE_UNLOAD VEXAFlashCacheUnload;
VEXA_FLASHCACHE_DESTROY VEXAFlashCacheDestroy;
VEXA_FLASHCACHE_STAT_GET VEXAFlashCacheStatGet;
VEXA_FLASHCACHE_STAT_FREE VEXAFlashCacheStatFree;
VEXA_FLASHCACHE_DO_SYSCTL_SET VEXAFlashCacheDoSysctlSet;
VEXA_FLASHCACHE_CACHE_SIZE_GET VEXAFlashCacheCacheSizeGet;
VEXA_FLASHCACHE_COUNT_BY_MEM_SIZE VEXAFlashCacheCountByMemSize;

// A new configuration with the fields "VEXAFlashCacheConfigGet.<field>".
int VEXAFlashCacheConfigGet(int iReserved, FLASHCACHE_CONFIG **ppConfig)
{
    Log(kLib, Text("VEXAFlashCacheConfigGet\t%d", iReserved));
    const int ret = static_cast<int>(Ret("VEXAFlashCacheConfigGet"));
    // A scripted failure is returned as it stands, and a missing result pointer becomes -1. In
    // both cases no record is made and the caller's pointer stays untouched.
    if (ret < 0 || !ppConfig) {
        return ret < 0 ? ret : -1;
    }
    // Zeroed memory matters because FillConfig does not set every field.
    auto *p = static_cast<FLASHCACHE_CONFIG *>(std::calloc(1, sizeof(FLASHCACHE_CONFIG)));
    if (!p) {
        return -1;
    }
    FillConfig(p, "VEXAFlashCacheConfigGet");
    *ppConfig = p;
    return ret;
}

void VEXAFlashCacheConfigFree(FLASHCACHE_CONFIG *pConfig)
{
    // Logged before the free, since the line is built from the strings that are about to be
    // released.
    Log(kLib, "VEXAFlashCacheConfigFree\t" + Config(pConfig));
    if (pConfig) {
        FreeConfigFields(pConfig);
        std::free(pConfig);
    }
}

// With ".ret=1" the stored configuration "VEXAFlashCacheConfSearch.<field>".
int VEXAFlashCacheConfSearch(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_CONFIG *pConfig, int *piAnswer)
{
    Log(kLib, "VEXAFlashCacheConfSearch\t" + Search(pSearch));
    const int ret = static_cast<int>(Ret("VEXAFlashCacheConfSearch"));
    // Any result other than 1 leaves the caller's record alone. With 1 its old strings are freed
    // first, so the record must be zeroed or hold heap strings, never literals.
    if (ret == 1 && pConfig) {
        FreeConfigFields(pConfig);
        FillConfig(pConfig, "VEXAFlashCacheConfSearch");
        if (piAnswer) {
            *piAnswer = 1;
        }
    }
    return ret;
}

// Nothing is stored: a later search still answers from the script alone. The same holds for the
// delete.
int VEXAFlashCacheConfigSet(const FLASHCACHE_CONFIG *pConfig)
{
    Log(kLib, "VEXAFlashCacheConfigSet\t" + Config(pConfig));
    return static_cast<int>(Ret("VEXAFlashCacheConfigSet"));
}

int VEXAFlashCacheConfigDelete(const FLASHCACHE_SEARCH *pSearch)
{
    Log(kLib, "VEXAFlashCacheConfigDelete\t" + Search(pSearch));
    return static_cast<int>(Ret("VEXAFlashCacheConfigDelete"));
}

int VEXAFlashCacheCreate(const FLASHCACHE_CREATE *pCreate, char *szOut, int cbOut)
{
    Log(kLib, pCreate ? Text("VEXAFlashCacheCreate\tcache=%s\tdevice=%s\tsize=%llu\tmode=%d\t%d",
                             Shown(pCreate->szCacheDevice), Shown(pCreate->szDevice),
                             static_cast<unsigned long long>(pCreate->ullSizeKiB), pCreate->mode.mode, cbOut)
                      : std::string("VEXAFlashCacheCreate\t(null)"));
    // The text is filled in whatever the scripted result is, so a test can pair a failure with
    // output. Without a script the buffer receives just a terminator.
    Fill(szOut, cbOut, Answer(kLib, "VEXAFlashCacheCreate.out", ""));
    return static_cast<int>(Ret("VEXAFlashCacheCreate"));
}

int VEXAFlashCacheLoad(const char *szCacheDevice, const char *szDevice, char *szOut, int cbOut)
{
    Log(kLib, Text("VEXAFlashCacheLoad\t%s\t%s\t%d", Shown(szCacheDevice), Shown(szDevice), cbOut));
    Fill(szOut, cbOut, Answer(kLib, "VEXAFlashCacheLoad.out", ""));
    return static_cast<int>(Ret("VEXAFlashCacheLoad"));
}

int VEXAFlashCacheUnload(const char *szCacheDevice)
{
    Log(kLib, Text("VEXAFlashCacheUnload\t%s", Shown(szCacheDevice)));
    return static_cast<int>(Ret("VEXAFlashCacheUnload"));
}

int VEXAFlashCacheDestroy(const char *szCacheName)
{
    Log(kLib, Text("VEXAFlashCacheDestroy\t%s", Shown(szCacheName)));
    return static_cast<int>(Ret("VEXAFlashCacheDestroy"));
}

// ".ret" caches found, each with "VEXAFlashCacheStatGet.name" and ".destroy".
int VEXAFlashCacheStatGet(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_STAT **ppStat)
{
    Log(kLib, "VEXAFlashCacheStatGet\t" + Search(pSearch));
    const int ret = static_cast<int>(Ret("VEXAFlashCacheStatGet"));
    // The result is also the number of records, so zero or a negative value hands out no array and
    // leaves the caller's pointer as it was.
    if (ret <= 0 || !ppStat) {
        return ret;
    }
    // One more record, left empty, ends the array for the free.
    auto *stats = static_cast<FLASHCACHE_STAT *>(std::calloc(static_cast<size_t>(ret) + 1, sizeof(FLASHCACHE_STAT)));
    if (!stats) {
        return -1;
    }
    for (int i = 0; i < ret; ++i) {
        // An unscripted name becomes an empty string, not NULL, because the free stops at the
        // first record without a name.
        stats[i].szCacheName = strdup(Answer(kLib, "VEXAFlashCacheStatGet.name", "").c_str());
        stats[i].destroyAfterUnload = static_cast<int32_t>(AnswerNumber(kLib, "VEXAFlashCacheStatGet.destroy", 0));
    }
    *ppStat = stats;
    return ret;
}

void VEXAFlashCacheStatFree(FLASHCACHE_STAT **ppStat)
{
    Log(kLib, Text("VEXAFlashCacheStatFree\t%s", ppStat && *ppStat ? "set" : "empty"));
    if (ppStat && *ppStat) {
        // Stops at the empty record that the get placed after the last one. The caller's pointer
        // is cleared afterwards, so a second call logs "empty" and frees nothing.
        for (FLASHCACHE_STAT *p = *ppStat; p->szCacheName; ++p) {
            std::free(p->szCacheName);
        }
        std::free(*ppStat);
        *ppStat = nullptr;
    }
}

int VEXAFlashCacheDoSysctlSet(int iSwitch, int iValue, const char *szCacheName, const char *szDevice)
{
    Log(kLib, Text("VEXAFlashCacheDoSysctlSet\t%d\t%d\t%s\t%s", iSwitch, iValue, Shown(szCacheName), Shown(szDevice)));
    return static_cast<int>(Ret("VEXAFlashCacheDoSysctlSet"));
}

int64_t VEXAFlashCacheCacheSizeGet(const char *szCacheDevice)
{
    Log(kLib, Text("VEXAFlashCacheCacheSizeGet\t%s", Shown(szCacheDevice)));
    // Returned without narrowing, so a scripted size beyond the range of an int arrives whole.
    return Ret("VEXAFlashCacheCacheSizeGet");
}

// ".size" when scripted, else 256 bytes of cache for each byte of memory.
int VEXAFlashCacheCountByMemSize(uint64_t ullMemory, uint32_t uBlockSize, int iFlags, uint64_t *pullCacheSize)
{
    Log(kLib, Text("VEXAFlashCacheCountByMemSize\t%llu\t%u\t%d", static_cast<unsigned long long>(ullMemory), uBlockSize,
                   iFlags));
    // Written even when the scripted result is a failure. With 1073741824 bytes of memory and no
    // script the size is 274877906944. The block size and the flags are only logged and do not
    // enter into it.
    if (pullCacheSize) {
        *pullCacheSize = static_cast<uint64_t>(
            AnswerNumber(kLib, "VEXAFlashCacheCountByMemSize.size", static_cast<long long>(ullMemory * 256)));
    }
    return static_cast<int>(Ret("VEXAFlashCacheCountByMemSize"));
}
}
