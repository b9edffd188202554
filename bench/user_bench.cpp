// The account caches of an appliance with 20,000 users (VEXA_BENCH_USERS
// changes the number): the build of the user cache, the build of the group
// cache with its private user cache and member checks, and lookups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexa/group.h"
#include "vexa/user.h"
#include "vexasim.h"

namespace {

using vexasim::Appliance;

// Times rebuilds of the two account caches and single name lookups over account files generated
// for a simulated appliance. The AccountScene writes those files before the timed loop starts.
// User names, group members and lookup keys all come from indexes below Users(), so the count must
// be at least 1 and must not change during a run: the environment is read again on each call.
int Users()
{
    const char *n = std::getenv("VEXA_BENCH_USERS");
    return n ? std::atoi(n) : 20000;
}

std::string Name(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "User%05d", i);
    return name;
}

// The account files: every user in passwd, shadow, the user settings and
// the app privileges; 100 groups of 200 members each.
struct AccountScene {
    // Declared as a member so that it is constructed before the constructor body writes the
    // account files.
    Appliance app;
    AccountScene()
    {
        std::string passwd = "root:x:0:0::/root:/bin/sh\n";
        std::string shadow = "root:*:19000:0:99999:7:::\n";
        std::string conf;
        std::string apps;
        for (int i = 0; i < Users(); ++i) {
            const std::string name = Name(i);
            passwd +=
                name + ":x:" + std::to_string(1026 + i) + ":100::/var/services/homes/" + name + ":/sbin/nologin\n";
            shadow += name + ":$6$salt$hashhashhashhashhashhash:19500:0:99999:7:::\n";
            conf += name + ":1:0\n";
            apps += name + ":desktop:files\n";
        }
        std::string group = "root:x:0:\n";
        for (int g = 0; g < 100; ++g) {
            group += "group" + std::to_string(g) + ":x:" + std::to_string(65536 + g) + ":";
            for (int m = 0; m < 200; ++m) {
                // At 20,000 users the groups split them evenly: group 99 ends with index 19,999
                // and nobody is in two groups. With fewer users the remainder wraps round and
                // names are reused.
                group += (m ? "," : "") + Name((g * 200 + m) % Users());
            }
            group += "\n";
        }
        Appliance::WriteFile("/etc/passwd", passwd);
        Appliance::WriteFile("/etc/shadow", shadow, 0600);
        Appliance::WriteFile("/etc/vexauser.conf", conf);
        Appliance::WriteFile("/etc/vexaappprivilege.conf", apps);
        Appliance::WriteFile("/etc/group", group);
        Appliance::WriteFile("/etc/group_desc", "group0:The first group\n");
    }
};

void BM_UserDbBuild(benchmark::State &state)
{
    AccountScene scene;
    for (auto _ : state) {
        if (VEXAUserDbRebuild() != 0) {
            state.SkipWithError("the user cache was not built");
        }
    }
    state.SetItemsProcessed(state.iterations() * Users());
}
BENCHMARK(BM_UserDbBuild)->Unit(benchmark::kMillisecond);

void BM_GroupDbBuild(benchmark::State &state)
{
    AccountScene scene;
    for (auto _ : state) {
        if (VEXAGroupDbRebuild() != 0) {
            state.SkipWithError("the group cache was not built");
        }
    }
    // Counted in users, not groups, so the rate compares directly with the user cache build.
    state.SetItemsProcessed(state.iterations() * Users());
}
BENCHMARK(BM_GroupDbBuild)->Unit(benchmark::kMillisecond);

void BM_UserDbLookup(benchmark::State &state)
{
    AccountScene scene;
    VEXA_USER_DB *db = VEXAUserDbOpen();
    if (!db) {
        state.SkipWithError("the user cache was not opened");
        return;
    }
    char real[64];
    int i = 0;
    for (auto _ : state) {
        char upper[32];
        // The files hold User00007 where the key is USER00007, so a lookup matches only if it
        // ignores case.
        std::snprintf(upper, sizeof(upper), "USER%05d", i);
        benchmark::DoNotOptimize(VEXAUserDbCheckExist(db, upper, real, sizeof(real)));
        // 7919 shares no factor with 20,000, so the walk visits every user once before repeating,
        // in scattered order: 0, 7919, 15838, 3757.
        i = (i + 7919) % Users();
    }
    VEXAUserDbClose(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserDbLookup);

} // namespace
