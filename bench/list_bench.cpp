// String lists: pushing, sorting and finding at 1,000 and 100,000 items.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "vlibc/list.h"

namespace {

// Account-like names in a scrambled order.
std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Since 7919 shares no factor with 1000 or 100000, each number below count appears once: a
        // count of 1000 starts 0, 919, 838. The product is 64-bit because an int would overflow
        // once i passes 271181.
        names.push_back("user" + std::to_string((static_cast<long long>(i) * 7919) % count));
    }
    return names;
}

VLIBC_SZ_LIST *Filled(const std::vector<std::string> &names, int sortMode)
{
    VLIBC_SZ_LIST *pList = VLIBCSzListAlloc(0);
    // Called while the list is still empty, so the names are pushed after the mode is chosen.
    // Fixture does the reverse and sorts once after the last push.
    VLIBCSzListSort(pList, sortMode);
    for (const std::string &name : names) {
        VLIBCSzListPush(&pList, name.c_str());
    }
    return pList;
}

// Lists to read from, built once per shape: the benchmark library calls a
// benchmark several times while it settles the iteration count.
const VLIBC_SZ_LIST *Fixture(const std::vector<std::string> &names, int sortMode)
{
    // The key holds only the size and mode, not the names. That suffices because Names returns the
    // same strings for the same count.
    static std::map<std::pair<size_t, int>, std::unique_ptr<VLIBC_SZ_LIST, void (*)(VLIBC_SZ_LIST *)>> built;
    auto found = built.find({names.size(), sortMode});
    if (found == built.end()) {
        VLIBC_SZ_LIST *pList = Filled(names, VLIBC_SZ_LIST_UNSORTED);
        VLIBCSzListSort(pList, sortMode);
        found = built
                    .emplace(std::pair{names.size(), sortMode},
                             std::unique_ptr<VLIBC_SZ_LIST, void (*)(VLIBC_SZ_LIST *)>(pList, VLIBCSzListFree))
                    .first;
    }
    // The map keeps ownership, so callers must neither free nor change the list; later runs read
    // the same one.
    return found->second.get();
}

void BM_ListPush(benchmark::State &state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    const int sortMode = static_cast<int>(state.range(1));
    for (auto _ : state) {
        VLIBC_SZ_LIST *pList = Filled(names, sortMode);
        benchmark::DoNotOptimize(pList);
        VLIBCSzListFree(pList);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ListSort(benchmark::State &state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    const int sortMode = static_cast<int>(state.range(1));
    const VLIBC_SZ_LIST *pUnsorted = Fixture(names, VLIBC_SZ_LIST_UNSORTED);
    // The list is one block: a copy is one memcpy.
    auto *pWork = static_cast<VLIBC_SZ_LIST *>(std::malloc(static_cast<size_t>(pUnsorted->blockSize)));
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting works in place, so each iteration starts again from the unsorted block;
        // otherwise every pass after the first would sort an already sorted list. The copy is made
        // with the timer paused.
        std::memcpy(pWork, pUnsorted, static_cast<size_t>(pUnsorted->blockSize));
        state.ResumeTiming();
        VLIBCSzListSort(pWork, sortMode);
        benchmark::DoNotOptimize(pWork->items[0]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The block came from malloc, so it goes back through free. The sort takes the pointer by
    // value, so pWork still holds the address that malloc returned.
    std::free(pWork);
}

void BM_ListFind(benchmark::State &state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    const int sortMode = static_cast<int>(state.range(1));
    const VLIBC_SZ_LIST *pList = Fixture(names, sortMode);
    size_t next = 0;
    for (auto _ : state) {
        const char *szName = names[next].c_str();
        next = (next + 7) % names.size();
        // The caseless order needs its matching finder; lists in byte order and unsorted lists
        // both go through VLIBCSzListFind.
        benchmark::DoNotOptimize(sortMode == VLIBC_SZ_LIST_SORT_CASE ? VLIBCSzListCaseFind(pList, szName)
                                                                     : VLIBCSzListFind(pList, szName));
    }
    state.SetItemsProcessed(state.iterations());
}

// Arguments: item count, sort mode (0 unsorted, 1 byte order, 16 caseless).
BENCHMARK(BM_ListPush)->ArgsProduct({{1000, 100000}, {0, 1}})->Args({1000, 16})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSort)->ArgsProduct({{1000, 100000}, {1, 16}})->Unit(benchmark::kMicrosecond);
// Five runs: both sizes in modes 1 and 16, plus the unsorted list at 1000 items only.
BENCHMARK(BM_ListFind)->ArgsProduct({{1000, 100000}, {1, 16}})->Args({1000, 0});

} // namespace
