// smb.conf regenerated from a share database of 10,000 shares, beside what
// it cannot do without: a walk of the same database and one write of the
// same bytes, synced and renamed into place. The regeneration should stay
// within twice that, and reports its ratio to it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "vexa/share.h"
#include "vexa/smb.h"
#include "vexasim.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;
using Clock = std::chrono::steady_clock;

constexpr char kSmbConf[] = "/usr/vexa/etc/smb.conf";
constexpr char kReserved[] = "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n[printers]\n\tprinting = cups\n";

// Shares with a comment, a writer and readers; every fifth one disabled,
// every seventh encrypted.
void Fill(int count)
{
    unlink("/usr/vexa/etc/vexashare.db");
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    for (int i = 0; i < count; ++i) {
        std::string name = "share" + std::to_string(100000 + i);
        std::string path = "/volume1/" + name;
        std::string comment = "the files of " + name;
        std::string write = "admin,@staff";
        std::string read = "guest,user" + std::to_string(i % 50);
        VEXA_SHARE share = {};
        share.szName = name.data();
        share.szPath = path.data();
        share.szComment = comment.data();
        share.szWriteList = write.data();
        share.szReadList = read.data();
        share.browseable = 1;
        share.status = (i % 5 == 0 ? VEXA_SHARE_STATUS_DISABLED : 0) | (i % 7 == 0 ? VEXA_SHARE_STATUS_ENCRYPTED : 0);
        share.keyLength = 32;
        VEXAShareDBSet(db, nullptr, &share);
    }
    VEXAShareDBClose(db);
}

struct Scene {
    explicit Scene(int count)
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::WriteFile(kSmbConf, kReserved);
        Fill(count);
    }
    ~Scene() { VLIBCFileUnlockAll(); }
    Appliance app;
};

int Dump()
{
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    const int rc = db ? VEXAShareDBDump(db) : -1;
    VEXAShareDBClose(db);
    return rc;
}

// The floor of the regeneration: every record read and unpacked, and the
// file's bytes written once through a synced file renamed over the old one.
void WalkAndWrite(const std::string &bytes)
{
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    OwnedShare share;
    int count = 0;
    while (VEXAShareDBCursorGet(db, share.ptr()) == 0) {
        ++count;
    }
    VEXAShareDBClose(db);
    benchmark::DoNotOptimize(count);
    vlibc::UniqueFile out(std::fopen("/usr/vexa/etc/smb.conf.copy", "w"));
    std::fwrite(bytes.data(), 1, bytes.size(), out.get());
    std::fflush(out.get());
    fsync(fileno(out.get()));
    out.reset();
    std::rename("/usr/vexa/etc/smb.conf.copy", "/usr/vexa/etc/smb.conf.floor");
}

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The regeneration, and beside each run the floor once, outside the timed
// part: their ratio, measured under the same load, is the figure to keep
// within 2.
void BM_SmbConfRegenerate(benchmark::State &state)
{
    Scene scene(static_cast<int>(state.range(0)));
    if (Dump() != 0) {
        state.SkipWithError("the regeneration failed");
        return;
    }
    const std::string bytes = Appliance::ReadFile(kSmbConf);
    double regenerate = 0;
    double floor = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (Dump() != 0) {
            state.SkipWithError("the regeneration failed");
            break;
        }
        regenerate += Milliseconds(start);
        state.PauseTiming();
        const Clock::time_point floorStart = Clock::now();
        WalkAndWrite(bytes);
        floor += Milliseconds(floorStart);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["floor_ms"] = state.iterations() > 0 ? floor / static_cast<double>(state.iterations()) : 0;
    state.counters["ratio"] = floor > 0 ? regenerate / floor : 0;
}
BENCHMARK(BM_SmbConfRegenerate)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SmbConfWalkAndWrite(benchmark::State &state)
{
    Scene scene(static_cast<int>(state.range(0)));
    if (Dump() != 0) {
        state.SkipWithError("the regeneration failed");
        return;
    }
    const std::string bytes = Appliance::ReadFile(kSmbConf);
    for (auto _ : state) {
        WalkAndWrite(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SmbConfWalkAndWrite)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
