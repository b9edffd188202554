// The share database with 1,000 and 10,000 shares: storing them, reading
// one by name (the locked read and the read on an open database) and
// listing them by type mask. Each figure should grow with the share count
// no faster than the walk itself, linearly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "vexa/share.h"
#include "vexasim.h"
#include "vlibc/list.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;

std::string Name(int i)
{
    return "share" + std::to_string(100000 + i);
}

// Every fourth share is encrypted, every tenth a folder of a USB disk.
void Fill(int count)
{
    unlink("/usr/vexa/etc/vexashare.db");
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    for (int i = 0; i < count; ++i) {
        std::string name = Name(i);
        std::string path = (i % 10 == 0 ? "/volumeUSB1/usbshare/@sharebin/" : "/volume1/") + name;
        std::string comment = "the files of " + name;
        VEXA_SHARE share = {};
        share.szName = name.data();
        share.szPath = path.data();
        share.szComment = comment.data();
        share.browseable = 1;
        share.status = i % 4 == 0 ? 0x2 : 0x20;
        share.keyLength = 32;
        VEXAShareDBSet(db, nullptr, &share);
    }
    VEXAShareDBClose(db);
}

struct Scene {
    Scene() { Appliance::MakeDirs("/usr/vexa/etc"); }
    ~Scene() { VLIBCFileUnlockAll(); }
    Appliance app;
};

void BM_ShareStore(benchmark::State &state)
{
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fill(count);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ShareStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ShareGetLocked(benchmark::State &state)
{
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    Fill(count);
    OwnedShare share;
    int i = 0;
    for (auto _ : state) {
        if (VEXAShareGet(Name(i).c_str(), share.ptr()) != 0) {
            state.SkipWithError("a stored share was not found");
            break;
        }
        i = (i + 7919) % count;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShareGetLocked)->Arg(1000)->Arg(10000);

void BM_ShareDBGet(benchmark::State &state)
{
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    Fill(count);
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    OwnedShare share;
    int i = 0;
    for (auto _ : state) {
        if (VEXAShareDBGet(db, Name(i).c_str(), share.ptr()) != 0) {
            state.SkipWithError("a stored share was not found");
            break;
        }
        i = (i + 7919) % count;
    }
    VEXAShareDBClose(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShareDBGet)->Arg(1000)->Arg(10000);

void BM_ShareEnumByType(benchmark::State &state)
{
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    Fill(count);
    for (auto _ : state) {
        vlibc::OwnedList list(VLIBCSzListAlloc(4096));
        // Ordinary shares: the unencrypted ones, the USB folders among them.
        if (VEXAShareEnumByType(list.ptr(), VEXA_SHARE_TYPE_ORDINARY) != count - (count + 3) / 4) {
            state.SkipWithError("the listing missed shares");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ShareEnumByType)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
