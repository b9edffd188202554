// String hashes: setting and getting at 1,000 and 100,000 pairs.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vlibc/hash.h"

namespace {

// Returns count distinct keys, "user0" up to "user999" for a count of 1000, so no set in Filled
// overwrites an earlier pair.
std::vector<std::string> Keys(int count)
{
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        keys.push_back("user" + std::to_string(i));
    }
    return keys;
}

// The caller owns the returned table and must release it with VLIBCSzHashFree.
VLIBC_SZ_HASH *Filled(const std::vector<std::string> &keys)
{
    VLIBC_SZ_HASH *pHash = VLIBCSzHashAlloc(0);
    for (const std::string &key : keys) {
        // The call takes the address of pHash and may replace the table, so only the pointer left
        // after the last call is returned.
        VLIBCSzHashSetValue(&pHash, key.c_str(), "/volume1/homes");
    }
    return pHash;
}

// A table built from empty, growth included.
void BM_HashSet(benchmark::State &state)
{
    // The keys are made before the loop, so the timing covers building and freeing the table but
    // not formatting strings.
    const std::vector<std::string> keys = Keys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VLIBC_SZ_HASH *pHash = Filled(keys);
        benchmark::DoNotOptimize(pHash);
        VLIBCSzHashFree(pHash);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashGet(benchmark::State &state)
{
    const std::vector<std::string> keys = Keys(static_cast<int>(state.range(0)));
    // Built once per size: the benchmark library calls a benchmark several
    // times while it settles the iteration count.
    static std::map<size_t, std::unique_ptr<VLIBC_SZ_HASH, void (*)(VLIBC_SZ_HASH *)>> built;
    auto found = built.find(keys.size());
    if (found == built.end()) {
        found = built
                    .emplace(keys.size(),
                             std::unique_ptr<VLIBC_SZ_HASH, void (*)(VLIBC_SZ_HASH *)>(Filled(keys), VLIBCSzHashFree))
                    .first;
    }
    const VLIBC_SZ_HASH *pHash = found->second.get();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VLIBCSzHashGetValue(pHash, keys[next].c_str()));
        // Since 7 shares no factor with 1000 or 100000, the walk reaches every key before
        // repeating: at 1000 keys, 994 is followed by 1.
        next = (next + 7) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HashSet)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashGet)->Arg(1000)->Arg(100000);

} // namespace
