// Record databases of 100,000 records: storing, looking up and walking.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vlibc/bdb.h"

namespace {

// Times a record database at one fixed size: filling a new file, fetching single records by key,
// and walking the whole file with a cursor. The store run rewrites its own file on every
// iteration, while the lookup and walk runs share a second file that is built on first use. Both
// fill through the same routine, so they see identical keys and values.
constexpr int kRecords = 100000;

// A private scratch folder of this run, removed at exit.
const std::string &ScratchDir()
{
    static std::string dir = [] {
        char templ[] = "/tmp/vexa_bdb_bench.XXXXXX";
        const char *made = mkdtemp(templ);
        std::string d = made ? made : "";
        std::atexit([] {
            std::remove((ScratchDir() + "/store.db").c_str());
            std::remove((ScratchDir() + "/full.db").c_str());
            rmdir(ScratchDir().c_str());
        });
        return d;
    }();
    return dir;
}

// Zero padding gives every key the same length: 42 becomes "USER0000042", 11 characters.
std::string Key(int i)
{
    char key[32];
    std::snprintf(key, sizeof(key), "USER%07d", i);
    return key;
}

const std::string kValue = "uid=1026:gid=100:home=/volume1/homes/user:shell=/sbin/nologin";

void Fill(const std::string &path)
{
    // O_TRUNC empties the file first, so repeated fills all do the same work.
    VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
    for (int i = 0; i < kRecords; ++i) {
        const std::string key = Key(i);
        // The stored key includes its terminating NUL, 12 bytes in all; a lookup has to pass the
        // same length.
        VLIBCBdbSet(db, key.c_str(), key.size() + 1, kValue.data(), kValue.size());
    }
    VLIBCBdbClose(db);
}

// The file the lookups and walks read, written once.
const std::string &FullFile()
{
    static std::string path = [] {
        std::string p = ScratchDir() + "/full.db";
        Fill(p);
        return p;
    }();
    return path;
}

void BM_BdbStore100k(benchmark::State &state)
{
    const std::string path = ScratchDir() + "/store.db";
    for (auto _ : state) {
        Fill(path);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BdbStore100k)->Unit(benchmark::kMillisecond);

void BM_BdbLookupIn100k(benchmark::State &state)
{
    // FullFile() may fill the database here, before the timed loop starts.
    VLIBC_BDB *db = VLIBCBdbOpen(FullFile().c_str(), O_RDONLY, 0);
    void *value = nullptr;
    size_t cbValue = 0;
    int i = 0;
    for (auto _ : state) {
        const std::string key = Key(i);
        benchmark::DoNotOptimize(VLIBCBdbGet(db, key.c_str(), key.size() + 1, &value, &cbValue));
        // 7919 shares no factor with 100,000, so all keys come up once before one repeats, in
        // scattered order: 0, 7919, ... 95028, 2947.
        i = (i + 7919) % kRecords;
    }
    VLIBCBdbDataFree(value);
    VLIBCBdbClose(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BdbLookupIn100k);

void BM_BdbWalk100k(benchmark::State &state)
{
    VLIBC_BDB *db = VLIBCBdbOpen(FullFile().c_str(), O_RDONLY, 0);
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    for (auto _ : state) {
        // Every iteration rewinds the cursor, which the previous walk left at the end.
        VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_FIRST);
        int n = 0;
        while (VLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0) {
            ++n;
        }
        if (n != kRecords) {
            state.SkipWithError("walk did not see every record");
        }
    }
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    VLIBCBdbClose(db);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BdbWalk100k)->Unit(benchmark::kMillisecond);

} // namespace
