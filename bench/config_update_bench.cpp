// The whole version table of the configuration update, as a normal update
// from build 2000 walks it, on an appliance of that release scaled up,
// against the plain work under it: reading and writing once each file the
// steps change, create or remove. Both run in the same iteration on fresh
// copies of the same tree, and the ratio is reported beside them.
//
// The steps on this build sleep nowhere: the time is their work, most of it
// the programs they start (the account script, sed, cp, mv), whose start
// costs the same on a small tree as on a large one.
//
// The smoke run uses a small tree; VEXA_BENCH_CONFIG_FULL=1 gives the
// figures of 1,000 shares, 20,000 users and 500 backup tasks.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "older_release.h"
#include "tests/migration/local_zone.h"
#include "updt/config_update.h"
#include "vexa/migration.h"
#include "vexasim.h"

namespace {

using vexasim::Appliance;
using Clock = std::chrono::steady_clock;
using Tree = std::vector<std::pair<std::string, std::string>>;

vexasim::OlderReleaseSize BenchSize()
{
    const char *full = std::getenv("VEXA_BENCH_CONFIG_FULL");
    if (full && std::string(full) == "1") {
        return {.shares = 1000, .users = 20000, .tasks = 500};
    }
    return {.shares = 20, .users = 200, .tasks = 10};
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of this process and of the children it has waited for: on a
// busy machine a step's wall time is mostly its wait for a processor, its
// CPU time is its own.
double CpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage usage = {};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

double LoadAverage()
{
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// The steps of the version table by name, for the report of the time each
// row took.
struct StepName {
    int (*step)(void);
    const char *name;
};
#define STEP(f) StepName{f, #f}
constexpr StepName kStepNames[] = {
    STEP(UpdateUnlinkManUtil),
    STEP(UpdateUnlinkOldPHPConf),
    STEP(UpdateCrondConf),
    STEP(UpdateTimeZone),
    STEP(UpdateSslInterCert),
    STEP(UpdateBkpConfFolders),
    STEP(UpdateApacheAltPortConf),
    STEP(UpdateEventPassCrypted),
    STEP(UpdateSmbPasswdSystemUsers),
    STEP(UpdatePackageRcScripts),
    STEP(UpdateEventPassReencrypt),
    STEP(UpdateSmsPassReencrypt),
    STEP(UpdateSnmpdConf),
    STEP(UpdateRecycleBinConf),
    STEP(UpdateMailConfBackup),
    STEP(UpdateDomainDns),
    STEP(UpdateDDNSConfHeartbeat),
    STEP(UpdateNtpConf),
    STEP(UpdateSmartTestSchedule),
    STEP(UpdateGuestNetBridge),
    STEP(UpdateNsswitchConf),
    STEP(UpdatePoweroffSchedule),
    STEP(UpdateTftpFirewallService),
    STEP(UpdateRemoveSmbMaxProtocol),
    STEP(UpdateBackupSchedToTask),
    STEP(UpdateBackupSchedCommands),
    STEP(UpdateLogToText),
    STEP(UpdateHostnameFile),
    STEP(UpdateAutoUpdateSchedule),
    STEP(UpdateDDNSConfDNSPod),
    STEP(UpdateSmsProviderConf),
    STEP(UpdateShareArchiveMeta),
    STEP(UpdateWarningPercentKeys),
    STEP(UpdateIpsecLayout),
    STEP(UpdateOpenVpnClientConf),
    STEP(UpdateNfsV4Enable),
    STEP(UpdateDDNSConfPasswd),
    STEP(UpdateRenameCmsAccount),
    STEP(UpdateShareDBFromSmbConf),
    STEP(UpdateHttpdLayout),
    STEP(UpdatePhpConfD),
    STEP(UpdateIscsiTargetPasswd),
    STEP(UpdatePostgresUser),
    STEP(UpdateMysqlUser),
    STEP(UpdateSyslogConf),
    STEP(UpdateLunBkpDestType),
    STEP(UpdateUserVhostPhpDirectives),
    STEP(UpdateSmartLogSerial),
    STEP(UpdateBackupConfConvert),
    STEP(UpdateProfileLocale),
    STEP(UpdateHttpNobodyUsers),
    STEP(UpdateIptablesScript),
    STEP(UpdateWirelessConf),
    STEP(UpdateLockRootPassword),
    STEP(UpdateIndexFolderConf),
    STEP(UpdatePort412Conflict),
    STEP(UpdatePgsqlDump),
};
#undef STEP

std::string NameOf(int (*step)(void))
{
    for (const StepName &s : kStepNames) {
        if (s.step == step) {
            return s.name;
        }
    }
    return "(unnamed step)";
}

struct StepTime {
    double wall = 0;
    double cpu = 0;
};

// Walks the version table as one run of the runner does, one row at a
// time through the runner itself (so that each row is selected, logged and
// judged as in the whole table), adding each row's wall and CPU time to its
// name: the run's total wall time; *pFailed when a row failed.
double RunTableTimed(uint32_t build, std::map<std::string, StepTime> &perStep, double *pCpu, bool *pFailed)
{
    double total = 0;
    for (const CONFIG_UPDATE_STEP *row = gConfigUpdateVersionSteps; row->step; ++row) {
        const CONFIG_UPDATE_STEP one[] = {*row, {0, nullptr, CONFIG_UPDATE_EVENT_ALL}};
        const double cpuStart = CpuSeconds();
        const Clock::time_point start = Clock::now();
        if (ConfigUpdateRunSteps(build, CONFIG_UPDATE_EVENT_ALL, one) != 0) {
            *pFailed = true;
        }
        const double took = Seconds(start);
        const double cpu = CpuSeconds() - cpuStart;
        perStep[NameOf(row->step)].wall += took;
        perStep[NameOf(row->step)].cpu += cpu;
        *pCpu += cpu;
        total += took;
    }
    return total;
}

// The files whose content differs between the two pictures (folders
// left out): what the steps wrote, with the content before and after.
std::map<std::string, std::pair<std::string, std::string>> Changed(const Tree &before, const Tree &after)
{
    std::map<std::string, std::pair<std::string, std::string>> files;
    std::map<std::string, std::string> b(before.begin(), before.end()), a(after.begin(), after.end());
    for (const auto &[path, text] : b) {
        if (path.back() != '/' && (!a.count(path) || a.at(path) != text)) {
            files[path] = {text, a.count(path) ? a.at(path) : std::string()};
        }
    }
    for (const auto &[path, text] : a) {
        if (path.back() != '/' && !b.count(path)) {
            files[path] = {std::string(), text};
        }
    }
    return files;
}

void BM_VersionTableAgainstRewritingItsFiles(benchmark::State &state)
{
    const vexasim::OlderReleaseSize size = BenchSize();
    double stepsTotal = 0, rewriteTotal = 0, files = 0;
    std::map<std::string, StepTime> perStep;
    double stepsCpu = 0, rewriteCpu = 0;
    for (auto _ : state) {
        std::map<std::string, std::pair<std::string, std::string>> changed;
        double steps = 0;
        {
            migration_test::LocalZone zone(nullptr);
            Appliance app;
            vexasim::WriteOlderRelease(size);
            const Tree before = vexasim::ConfigurationTree();
            bool failed = false;
            steps = RunTableTimed(vexasim::kOlderReleaseBuild, perStep, &stepsCpu, &failed);
            // A failed row still leaves a figure, but it is marked.
            if (failed) {
                state.counters["failed_rows"] = 1;
            }
            stepsTotal += steps;
            changed = Changed(before, vexasim::ConfigurationTree());
        }
        {
            Appliance app;
            vexasim::WriteOlderRelease(size);
            const double cpuStart = CpuSeconds();
            const Clock::time_point start = Clock::now();
            for (const auto &[path, states] : changed) {
                // Read what is there, write the new content beside it and
                // move it in place, as a careful writer of each file would.
                if (Appliance::Exists(path)) {
                    benchmark::DoNotOptimize(Appliance::ReadFile(path));
                }
                const std::string dir = path.substr(0, path.rfind('/'));
                Appliance::MakeDirs(dir.empty() ? "/" : dir);
                Appliance::WriteFile(path + ".new", states.second);
                rename((path + ".new").c_str(), path.c_str());
            }
            rewriteTotal += Seconds(start);
            rewriteCpu += CpuSeconds() - cpuStart;
        }
        files = static_cast<double>(changed.size());
        state.SetIterationTime(steps);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["steps_s"] = stepsTotal / n;
    state.counters["rewrite_s"] = rewriteTotal / n;
    state.counters["ratio"] = rewriteTotal > 0 ? stepsTotal / rewriteTotal : 0;
    state.counters["steps_cpu_s"] = stepsCpu / n;
    state.counters["rewrite_cpu_s"] = rewriteCpu / n;
    state.counters["cpu_ratio"] = rewriteCpu > 0 ? stepsCpu / rewriteCpu : 0;
    state.counters["files"] = files;
    state.counters["shares"] = size.shares;
    state.counters["users"] = size.users;
    state.counters["tasks"] = size.tasks;
    state.counters["load1"] = LoadAverage();
    // Each step's mean wall and CPU time, the slowest first, with the load
    // it ran under.
    std::vector<std::pair<StepTime, std::string>> slowest;
    for (const auto &[name, took] : perStep) {
        slowest.push_back({{took.wall / n, took.cpu / n}, name});
    }
    std::sort(slowest.begin(), slowest.end(), [](const auto &a, const auto &b) { return a.first.wall > b.first.wall; });
    std::fprintf(stderr, "per step, load %.2f:  %-24s %9s %9s\n", LoadAverage(), "", "wall s", "cpu s");
    for (const auto &[took, name] : slowest) {
        std::fprintf(stderr, "  %-40s %9.4f %9.4f\n", name.c_str(), took.wall, took.cpu);
    }
}
BENCHMARK(BM_VersionTableAgainstRewritingItsFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
