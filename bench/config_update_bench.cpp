// The whole version table of the configuration update, as a normal update
// from build 2000 walks it, on an appliance of that release scaled up,
// against its floor: reading and writing once each file the steps change,
// create or remove, walking once the share database and the share folders
// the steps must read, plus the programs the steps start, run alone with
// the same arguments and environment. Each runs on a fresh copy of the same
// tree, and the ratio of the table to the floor is reported beside them.
//
// The steps on this build sleep nowhere: the time is their work and the
// programs they start (the dump script, the system-account script of each
// service account, hostname, mkdir, the package and account tools), whose
// start costs the same on a small tree as on a large one. Which programs,
// with which arguments, is read from a run of the table of its own, traced
// (ptrace) so that each program is seen at its exec; that run is not
// measured.
//
// The smoke run uses a small tree; VEXA_BENCH_CONFIG_FULL=1 gives the
// figures of 1,000 shares, 20,000 users and 500 backup tasks, and beside
// them those of the same tree at a tenth of its size: a table that grows
// linearly costs there at most a tenth of the large one plus its programs.
// Each of those figures is the median of five measurements.
//
// Beside the wall time, each step's CPU time is split into the updater's
// own (RUSAGE_SELF) and that of the programs it started (RUSAGE_CHILDREN),
// its page faults are counted, and so are the programs it started: every exec of the benchmark process and of
// every process it starts, through a kernel counter of the exec tracepoint
// that new processes inherit, so no production code is changed to count.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config_rows.h"
#include "older_release.h"
#include "tests/migration/local_zone.h"
#include "updt/config_update.h"
#include "vexa/share.h"
#include "vexa/smb.h"
#include "vexasim.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace {

using vexasim::Appliance;
using Clock = std::chrono::steady_clock;
using Tree = std::vector<std::pair<std::string, std::string>>;

bool FullSize()
{
    const char *full = std::getenv("VEXA_BENCH_CONFIG_FULL");
    return full && std::string(full) == "1";
}

vexasim::OlderReleaseSize BenchSize()
{
    if (FullSize()) {
        return {.shares = 1000, .users = 20000, .tasks = 500};
    }
    return {.shares = 20, .users = 200, .tasks = 10};
}

vexasim::OlderReleaseSize Tenth(const vexasim::OlderReleaseSize &size)
{
    return {.shares = size.shares / 10, .users = size.users / 10, .tasks = size.tasks / 10};
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds (user and system) of this process or of the children it has
// waited for: on a busy machine a step's wall time is mostly its wait for a
// processor, its CPU time is its own.
// Page faults of this process: in a virtual machine each one costs a trip
// to the host, so a step's fresh memory shows in its CPU time.
long long PageFaults()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_minflt + usage.ru_majflt);
}

double CpuSeconds(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts one scheduler event of this process and of every process started
// after the counter was opened, children of children included: a kernel
// tracepoint ("sched_process_exec": a program started, an execve that
// succeeded; "sched_process_fork": a process made, also one whose program
// then fails to start), counted by a perf event that each new process
// inherits and whose count it adds to ours when it ends. The steps wait for
// every program they start, so after a step the count holds all of its
// programs. The tracepoint's number is read from a tracefs mounted by a
// child in a mount namespace of its own, which leaves this machine's mounts
// alone. Unavailable (no tracefs, no perf events, not root): Ok() is false
// and Why() says why.
class EventCounter {
public:
    explicit EventCounter(const char *szEvent)
    {
        const int id = TracepointId(szEvent);
        if (id < 0) {
            return;
        }
        struct perf_event_attr attr = {};
        attr.size = sizeof(attr);
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = static_cast<__u64>(id);
        attr.sample_period = 1;
        attr.inherit = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
        if (fd_ < 0) {
            why_ = std::string("perf_event_open: ") + strerror(errno);
        }
    }
    ~EventCounter()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    EventCounter(const EventCounter &) = delete;
    EventCounter &operator=(const EventCounter &) = delete;

    bool Ok() const { return fd_ >= 0; }
    const std::string &Why() const { return why_; }
    // The events so far; -1 when not counted.
    long long Count() const
    {
        uint64_t count = 0;
        if (fd_ < 0 || read(fd_, &count, sizeof(count)) != sizeof(count)) {
            return -1;
        }
        return static_cast<long long>(count);
    }

private:
    int TracepointId(const char *szEvent)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why_ = "pipe";
            return -1;
        }
        const pid_t child = fork();
        if (child == 0) {
            // No thread runs beside the benchmark here, so the child may
            // use the C library.
            char dir[] = "/tmp/vexa_bench_tracefs.XXXXXX";
            int id = -1;
            if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mkdtemp(dir) && mount("tracefs", dir, "tracefs", 0, nullptr) == 0) {
                char path[128];
                snprintf(path, sizeof(path), "%s/events/sched/%s/id", dir, szEvent);
                const int in = open(path, O_RDONLY | O_CLOEXEC);
                char text[32] = {};
                if (in >= 0 && read(in, text, sizeof(text) - 1) > 0) {
                    id = atoi(text);
                }
                if (in >= 0) {
                    close(in);
                }
                umount(dir);
            }
            rmdir(dir);
            _exit(write(fds[1], &id, sizeof(id)) == sizeof(id) ? 0 : 1);
        }
        close(fds[1]);
        int id = -1;
        if (child < 0 || read(fds[0], &id, sizeof(id)) != sizeof(id)) {
            id = -1;
        }
        close(fds[0]);
        if (child > 0) {
            waitpid(child, nullptr, 0);
        }
        if (id < 0) {
            why_ = std::string("the tracepoint ") + szEvent + " is not readable (tracefs)";
        }
        return id;
    }

    int fd_ = -1;
    std::string why_;
};

double LoadAverage()
{
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// What one step (or the whole table, or the rewrite) cost: wall time, the
// CPU time of the updater itself and of the programs it started, and the
// number of those programs (-1: not counted).
struct Cost {
    double wall = 0;
    double self = 0;
    double children = 0;
    long long forks = 0;
    long long programs = 0;
    long long faults = 0;

    Cost &operator+=(const Cost &other)
    {
        wall += other.wall;
        faults += other.faults;
        self += other.self;
        children += other.children;
        forks = forks < 0 || other.forks < 0 ? -1 : forks + other.forks;
        programs = programs < 0 || other.programs < 0 ? -1 : programs + other.programs;
        return *this;
    }
};

// The two counters of the programs a step starts.
struct Counters {
    EventCounter forks{"sched_process_fork"};
    EventCounter execs{"sched_process_exec"};
};

long long Difference(long long now, long long before)
{
    return now < 0 || before < 0 ? -1 : now - before;
}

// Measures the cost of what runs between its making and Took().
class Meter {
public:
    explicit Meter(const Counters &counters)
        : counters_(counters), self_(CpuSeconds(RUSAGE_SELF)), children_(CpuSeconds(RUSAGE_CHILDREN)),
          forks_(counters.forks.Count()), programs_(counters.execs.Count()), faults_(PageFaults()), start_(Clock::now())
    {
    }
    Cost Took() const
    {
        Cost cost;
        cost.wall = Seconds(start_);
        cost.self = CpuSeconds(RUSAGE_SELF) - self_;
        cost.children = CpuSeconds(RUSAGE_CHILDREN) - children_;
        cost.forks = Difference(counters_.forks.Count(), forks_);
        cost.programs = Difference(counters_.execs.Count(), programs_);
        cost.faults = PageFaults() - faults_;
        return cost;
    }

private:
    const Counters &counters_;
    double self_, children_;
    long long forks_, programs_, faults_;
    Clock::time_point start_;
};

// Walks the version table as one run of the runner does, one row at a
// time through the runner itself (so that each row is selected, logged and
// judged as in the whole table), adding each row's cost to its name: the
// cost of the whole run; *pFailed when a row failed.
Cost RunTableTimed(uint32_t build, const Counters &counters, std::map<std::string, Cost> &perStep, bool *pFailed)
{
    Cost total;
    for (const CONFIG_UPDATE_STEP *row = gConfigUpdateVersionSteps; row->step; ++row) {
        const CONFIG_UPDATE_STEP one[] = {*row, {0, nullptr, CONFIG_UPDATE_EVENT_ALL}};
        const Meter meter(counters);
        if (ConfigUpdateRunSteps(build, CONFIG_UPDATE_EVENT_ALL, one) != 0) {
            *pFailed = true;
        }
        const Cost took = meter.Took();
        perStep[vexasim::StepName(row->step)] += took;
        total += took;
    }
    return total;
}

// What the picture before the table keeps of each file: its size and a
// hash of its bytes. The table runs beside it, and every program it starts
// is a fork of this process: a picture of every file's bytes would make
// each of those forks copy the page tables of megabytes the floor's own
// forks never see.
struct Digest {
    size_t size = 0;
    size_t hash = 0;
    bool operator==(const Digest &) const = default;
};
using Picture = std::map<std::string, Digest>;

Picture Digests(Tree tree)
{
    Picture picture;
    for (const auto &[path, text] : tree) {
        if (path.back() != '/') {
            picture[path] = {text.size(), std::hash<std::string>{}(text)};
        }
    }
    tree.clear();
    tree.shrink_to_fit();
    malloc_trim(0);
    return picture;
}

// The files whose content differs between the two pictures (folders
// left out): what the steps wrote, with the content after (empty for a
// file they removed).
std::map<std::string, std::string> Changed(const Picture &before, const Tree &after)
{
    std::map<std::string, std::string> files;
    std::map<std::string, bool> seen;
    for (const auto &[path, text] : after) {
        if (path.back() == '/') {
            continue;
        }
        seen[path] = true;
        const auto was = before.find(path);
        if (was == before.end() || !(was->second == Digest{text.size(), std::hash<std::string>{}(text)})) {
            files[path] = text;
        }
    }
    for (const auto &[path, digest] : before) {
        if (!seen.count(path)) {
            files[path] = std::string();
        }
    }
    return files;
}

std::string Count(long long count)
{
    return count < 0 ? std::string("n/a") : std::to_string(count);
}

void PrintCost(const char *name, const Cost &cost)
{
    std::fprintf(stderr, "  %-34s %9.4f %9.4f %9.4f %6s %6s %7lld\n", name, cost.wall, cost.self, cost.children,
                 Count(cost.forks).c_str(), Count(cost.programs).c_str(), cost.faults);
}

// One program the table starts, as it started it.
struct Program {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    // The arguments that named files at the exec, with their content: a
    // script the step wrote into a scratch folder and removed after it ran.
    std::vector<std::pair<std::string, std::string>> files;
};

std::vector<std::string> NulSeparated(const std::string &text)
{
    std::vector<std::string> items;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\0', at), text.size());
        items.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

pid_t ParentOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("PPid:", 0) == 0) {
            return static_cast<pid_t>(std::atoi(line.c_str() + 5));
        }
    }
    return -1;
}

// The programs the table starts itself (not those that they start in
// turn), read from a run of the table in a traced child: each process it
// makes is traced too, and at each exec of a child of the table's process
// its argument vector and environment are read while it is stopped there.
// Only programs that started count: a program missing from the tree costs
// its start in the table, and nothing alone.
std::vector<Program> ProgramsOfTheTable(uint32_t build)
{
    std::vector<Program> programs;
    const pid_t table = fork();
    if (table == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        ConfigUpdateRunSteps(build, CONFIG_UPDATE_EVENT_ALL, gConfigUpdateVersionSteps);
        _exit(0);
    }
    int status = 0;
    if (table < 0 || waitpid(table, &status, 0) != table || !WIFSTOPPED(status)) {
        return programs;
    }
    ptrace(PTRACE_SETOPTIONS, table, nullptr,
           PTRACE_O_TRACEEXEC | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, table, nullptr, nullptr);
    std::map<pid_t, bool> seen{{table, true}};
    for (;;) {
        const pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0) {
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == table) {
                break;
            }
            continue;
        }
        int sig = WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
        const int event = status >> 16;
        const bool newborn = seen.emplace(pid, true).second;
        if (event == PTRACE_EVENT_EXEC) {
            if (ParentOf(pid) == table) {
                const std::string proc = "/proc/" + std::to_string(pid);
                Program program{NulSeparated(Appliance::ReadFile(proc + "/cmdline")),
                                NulSeparated(Appliance::ReadFile(proc + "/environ")),
                                {}};
                for (size_t i = 1; i < program.argv.size(); ++i) {
                    struct stat st;
                    const std::string &arg = program.argv[i];
                    if (!arg.empty() && arg[0] == '/' && stat(arg.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                        program.files.emplace_back(arg, Appliance::ReadFile(arg));
                    }
                }
                programs.push_back(std::move(program));
            }
            sig = 0;
        } else if (event != 0 || sig == SIGTRAP || (newborn && sig == SIGSTOP)) {
            // Our own stops: a new process, a fork, an exec.
            sig = 0;
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<intptr_t>(sig)));
    }
    return programs;
}

// The walks the steps cannot do without, once each: every record of the
// share database read (the listings of the shares), and every share's
// folder listed (the share-archive scan). The number of entries seen.
long long WalkSharesOnce()
{
    std::vector<std::string> folders;
    if (VEXA_SHARE_DB *db = VEXAShareDBOpen()) {
        vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
        while (VEXAShareDBCursorGet(db, share.ptr()) == 0) {
            folders.emplace_back(share.get()->szPath);
        }
        VEXAShareDBClose(db);
    }
    long long entries = static_cast<long long>(folders.size());
    for (const std::string &folder : folders) {
        if (DIR *dir = opendir(folder.c_str())) {
            while (readdir(dir)) {
                ++entries;
            }
            closedir(dir);
        }
    }
    return entries;
}

// The figures of one tree.
struct Figures {
    Cost table, rewrite, walk, programs;
    std::map<std::string, Cost> perStep;
    std::vector<Program> started;
    double files = 0;
    bool failed = false;
};

// Writes a tree of the given size over the appliance that is entered.
using TreeWriter = void (*)(Appliance &app, const vexasim::OlderReleaseSize &size);

void OlderRelease(Appliance &, const vexasim::OlderReleaseSize &size)
{
    vexasim::WriteOlderRelease(size);
}

Figures Measure(const vexasim::OlderReleaseSize &size, const Counters &counters, TreeWriter write = OlderRelease)
{
    Figures f;
    std::map<std::string, std::string> changed;
    {
        migration_test::LocalZone zone(nullptr);
        Appliance app;
        write(app, size);
        const Picture before = Digests(vexasim::ConfigurationTree());
        f.table = RunTableTimed(vexasim::kOlderReleaseBuild, counters, f.perStep, &f.failed);
        changed = Changed(before, vexasim::ConfigurationTree());
        // On the database and folders as the table left them: those its
        // steps walked.
        const Meter meter(counters);
        benchmark::DoNotOptimize(WalkSharesOnce());
        f.walk = meter.Took();
    }
    {
        Appliance app;
        write(app, size);
        const Meter meter(counters);
        for (const auto &[path, after] : changed) {
            // Read what is there, write the new content beside it and
            // move it in place, as a careful writer of each file would.
            if (Appliance::Exists(path)) {
                benchmark::DoNotOptimize(Appliance::ReadFile(path));
            }
            const std::string dir = path.substr(0, path.rfind('/'));
            Appliance::MakeDirs(dir.empty() ? "/" : dir);
            Appliance::WriteFile(path + ".new", after);
            rename((path + ".new").c_str(), path.c_str());
        }
        f.rewrite = meter.Took();
    }
    {
        migration_test::LocalZone zone(nullptr);
        Appliance app;
        write(app, size);
        f.started = ProgramsOfTheTable(vexasim::kOlderReleaseBuild);
    }
    {
        // Each program alone, on a fresh tree, as the table started it:
        // its arguments and environment, its streams on "/dev/null".
        migration_test::LocalZone zone(nullptr);
        Appliance app;
        write(app, size);
        for (const Program &program : f.started) {
            for (const auto &[path, text] : program.files) {
                if (!Appliance::Exists(path)) {
                    Appliance::MakeDirs(path.substr(0, path.rfind('/')));
                    Appliance::WriteFile(path, text);
                }
            }
        }
        const Meter meter(counters);
        for (const Program &program : f.started) {
            vlibc::ToolRun how;
            how.env = program.env;
            vlibc::RunTool(program.argv, how);
        }
        f.programs = meter.Took();
    }
    f.files = static_cast<double>(changed.size());
    return f;
}

double Floor(const Figures &f)
{
    return f.rewrite.wall + f.walk.wall + f.programs.wall;
}

// The large tree is measured several times: a virtual machine's processor
// is now and then much slower for a moment, and one such moment in the
// table, or in its floor, would make the ratio of that run alone. The
// smoke run measures once.
std::vector<Figures> MeasureRepeatedly(const vexasim::OlderReleaseSize &size, const Counters &counters)
{
    const int times = FullSize() ? 5 : 1;
    std::vector<Figures> runs;
    for (int i = 0; i < times; ++i) {
        runs.push_back(Measure(size, counters));
    }
    return runs;
}

// The median of each figure over the runs: the table (with its steps) of
// the run whose table took the median time, the rewrite and the programs
// of the runs whose rewrite and programs did. *pRatios: each run's own
// ratio of the table to its floor, in the order measured.
Figures MedianOf(std::vector<Figures> runs, std::vector<double> *pRatios)
{
    pRatios->clear();
    bool failed = false;
    for (const Figures &run : runs) {
        pRatios->push_back(Floor(run) > 0 ? run.table.wall / Floor(run) : 0);
        failed = failed || run.failed;
    }
    const auto median = [&runs](auto wallOf) -> const Figures & {
        std::vector<size_t> order(runs.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wallOf(runs[a]) < wallOf(runs[b]); });
        return runs[order[order.size() / 2]];
    };
    Figures f = median([](const Figures &run) { return run.table.wall; });
    f.rewrite = median([](const Figures &run) { return run.rewrite.wall; }).rewrite;
    f.walk = median([](const Figures &run) { return run.walk.wall; }).walk;
    f.programs = median([](const Figures &run) { return run.programs.wall; }).programs;
    f.failed = failed;
    return f;
}

void PrintRatios(const std::vector<double> &ratios)
{
    if (ratios.size() < 2) {
        return;
    }
    std::fprintf(stderr, "  %-34s", "(each measurement: table / floor)");
    for (const double ratio : ratios) {
        std::fprintf(stderr, " %.2f", ratio);
    }
    std::fprintf(stderr, "\n");
}

void PrintFloor(const char *title, const Figures &f)
{
    std::fprintf(stderr, "%s\n", title);
    PrintCost("(whole table)", f.table);
    PrintCost("(rewrite of its files)", f.rewrite);
    PrintCost("(walk of shares and folders)", f.walk);
    PrintCost("(its programs alone)", f.programs);
    std::fprintf(stderr, "  %-34s %9.4f   table / floor %.2f\n", "(floor: rewrite+walk+programs)", Floor(f),
                 Floor(f) > 0 ? f.table.wall / Floor(f) : 0);
    for (const Program &program : f.started) {
        std::fprintf(stderr, "    program: %s\n", vlibc::ToolCommandText(program.argv).c_str());
    }
}

// Each step's cost, the slowest first, with the load it ran under.
void PrintPerStep(const Figures &f)
{
    std::vector<std::pair<Cost, std::string>> slowest;
    for (const auto &[name, took] : f.perStep) {
        slowest.push_back({took, name});
    }
    std::sort(slowest.begin(), slowest.end(), [](const auto &a, const auto &b) { return a.first.wall > b.first.wall; });
    std::fprintf(stderr,
                 "per step, load %.2f (cpu: the updater's own, then its programs'; forks: processes made, "
                 "execs: programs started; faults: the updater's page faults)\n",
                 LoadAverage());
    std::fprintf(stderr, "  %-34s %9s %9s %9s %6s %6s %7s\n", "", "wall s", "cpu s", "prog cpu", "forks", "execs",
                 "faults");
    for (const auto &[took, name] : slowest) {
        PrintCost(name.c_str(), took);
    }
}

void BM_VersionTableAgainstItsFloor(benchmark::State &state)
{
    const vexasim::OlderReleaseSize size = BenchSize();
    // Opened before any appliance: the processes the appliances start
    // inherit it.
    const Counters counters;
    Figures f, tenth;
    std::vector<double> ratios, tenthRatios;
    for (auto _ : state) {
        f = MedianOf(MeasureRepeatedly(size, counters), &ratios);
        if (f.failed) {
            // A failed row still leaves a figure, but it is marked.
            state.counters["failed_rows"] = 1;
        }
        state.SetIterationTime(f.table.wall);
    }
    if (FullSize()) {
        tenth = MedianOf(MeasureRepeatedly(Tenth(size), counters), &tenthRatios);
    }
    const Cost &steps = f.table;
    const double rewriteCpu = f.rewrite.self + f.rewrite.children;
    state.counters["steps_s"] = steps.wall;
    state.counters["rewrite_s"] = f.rewrite.wall;
    state.counters["programs_s"] = f.programs.wall;
    state.counters["floor_s"] = Floor(f);
    state.counters["ratio"] = Floor(f) > 0 ? steps.wall / Floor(f) : 0;
    state.counters["steps_cpu_s"] = steps.self + steps.children;
    state.counters["steps_self_cpu_s"] = steps.self;
    state.counters["steps_child_cpu_s"] = steps.children;
    state.counters["rewrite_cpu_s"] = rewriteCpu;
    // The updater's own work against the rewrite's: what is left to gain
    // inside the program, whatever the programs it starts cost.
    state.counters["self_cpu_ratio"] = rewriteCpu > 0 ? steps.self / rewriteCpu : 0;
    if (steps.forks >= 0) {
        state.counters["forks"] = static_cast<double>(steps.forks);
    }
    if (steps.programs >= 0) {
        state.counters["programs"] = static_cast<double>(steps.programs);
    }
    state.counters["steps_faults"] = static_cast<double>(steps.faults);
    state.counters["files"] = f.files;
    state.counters["shares"] = size.shares;
    state.counters["users"] = size.users;
    state.counters["tasks"] = size.tasks;
    state.counters["load1"] = LoadAverage();
    PrintPerStep(f);
    char title[160];
    std::snprintf(title, sizeof(title), "%d shares, %d users, %d tasks:", size.shares, size.users, size.tasks);
    PrintFloor(title, f);
    PrintRatios(ratios);
    if (FullSize()) {
        const vexasim::OlderReleaseSize small = Tenth(size);
        std::snprintf(title, sizeof(title), "a tenth of it, %d shares, %d users, %d tasks:", small.shares, small.users,
                      small.tasks);
        PrintFloor(title, tenth);
        PrintRatios(tenthRatios);
        std::fprintf(stderr, "  the tenth's steps, ");
        PrintPerStep(tenth);
        // Linear: the small tree costs at most a tenth of the large one
        // and the programs, which cost the same on either.
        const double bound = steps.wall / 10 + tenth.programs.wall;
        std::fprintf(stderr, "  linear: the tenth's table %.4f s, a tenth of the table plus its programs %.4f s: %s\n",
                     tenth.table.wall, bound, tenth.table.wall <= bound ? "yes" : "no");
        state.counters["tenth_steps_s"] = tenth.table.wall;
        state.counters["tenth_bound_s"] = bound;
    }
    for (const EventCounter *counter : {&counters.forks, &counters.execs}) {
        if (!counter->Ok()) {
            std::fprintf(stderr, "  not counted: %s\n", counter->Why().c_str());
        }
    }
}
BENCHMARK(BM_VersionTableAgainstItsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- A large appliance whose old global recycle-bin switch is on ----------

constexpr char kRecycleStep[] = "UpdateRecycleBinConf";
constexpr char kShareDbPath[] = "/usr/vexa/etc/vexashare.db";
constexpr char kSmbConfPath[] = "/usr/vexa/etc/smb.conf";

// The shares of the older release's smb.conf, as its share database holds
// them: each with its recycle bin off.
std::vector<std::string> ShareNames(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(i == 0 ? "public" : "share" + std::to_string(i));
    }
    return names;
}

// The write list of share i on a large appliance: the users of its own,
// every account of the tree named by one share, as a team's folder names
// its members.
std::string WriteListOf(int share, const vexasim::OlderReleaseSize &size)
{
    const int each = size.shares > 0 ? size.users / size.shares : 0;
    std::string list;
    for (int u = share * each; u < (share + 1) * each; ++u) {
        list += (list.empty() ? "user" : ",user") + std::to_string(u);
    }
    return list;
}

VEXA_SHARE ShareOf(std::string &name, std::string &path, std::string &comment, std::string &writeList, int status)
{
    VEXA_SHARE share = {};
    share.szName = name.data();
    share.szPath = path.data();
    share.szComment = comment.data();
    share.szWriteList = writeList.data();
    share.browseable = 1;
    share.status = status;
    share.keyLength = 32;
    return share;
}

// The older release with its global recycle-bin switch on and its share
// database beside smb.conf, every share's bin off and its write list naming
// its users, whose accounts the appliance holds: the recycle-bin step
// switches every share through the share update.
void RecycleTree(Appliance &app, const vexasim::OlderReleaseSize &size)
{
    vexasim::WriteOlderRelease(size);
    app.SetProcFile("/proc/mounts", "/dev/vg1000/lv /volume1 ext4 rw 0 0\n");
    Appliance::WriteFile("/etc/vexainfo.conf",
                         Appliance::ReadFile("/etc/vexainfo.conf") + "cifs_recycle_bin_enabled=\"yes\"\n");
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    const std::vector<std::string> names = ShareNames(size.shares);
    for (int i = 0; i < size.shares; ++i) {
        std::string name = names[static_cast<size_t>(i)];
        std::string path = "/volume1/" + name;
        std::string comment = "files of " + name;
        std::string writeList = WriteListOf(i, size);
        const VEXA_SHARE share = ShareOf(name, path, comment, writeList, 0);
        VEXAShareDBSet(db, nullptr, &share);
    }
    VEXAShareDBClose(db);
}

// The shares whose recycle bin is on in the database; -1 when it cannot be read.
int SharesWithTheirBinOn()
{
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    if (!db) {
        return -1;
    }
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    int on = 0;
    while (VEXAShareDBCursorGet(db, share.ptr()) == 0) {
        on += (share.get()->status & VEXA_SHARE_STATUS_RECYCLE) ? 1 : 0;
    }
    VEXAShareDBClose(db);
    return on;
}

// The bytes written to a file beside the path, synced and renamed over it,
// as a careful writer replaces a file.
void WriteBeside(const std::string &bytes, const std::string &beside, const char *path)
{
    vlibc::UniqueFile out(std::fopen(beside.c_str(), "we"));
    std::fwrite(bytes.data(), 1, bytes.size(), out.get());
    std::fflush(out.get());
    fsync(fileno(out.get()));
    out.reset();
    std::rename(beside.c_str(), path);
}

// The floor of the recycle-bin step: for each share the writes its update
// cannot do without, alone. Its record stored (the database opened, the
// record written, the database closed), smb.conf of that size rewritten
// (every record read, the bytes written to a file beside it, synced and
// renamed over it) and the two plug-in children of the stages before and
// after, each a process made and waited for. A floor that grows with the
// square of the shares, as a regeneration of smb.conf per share does.
double RecycleFloor(const vexasim::OlderReleaseSize &size)
{
    Appliance app;
    RecycleTree(app, size);
    // The file's bytes at that size: one regeneration, outside the time.
    {
        VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, 5);
        VEXA_SHARE_DB *db = VEXAShareDBOpen();
        VEXAShareDBDump(db);
        VEXAShareDBClose(db);
        VLIBCFileUnlock(VLIBC_LOCK_SMB);
    }
    const std::string bytes = Appliance::ReadFile(kSmbConfPath);
    const std::string beside = std::string(kSmbConfPath) + ".floor";
    const Clock::time_point start = Clock::now();
    const std::vector<std::string> names = ShareNames(size.shares);
    for (int i = 0; i < size.shares; ++i) {
        std::string name = names[static_cast<size_t>(i)];
        std::string path = "/volume1/" + name;
        std::string comment = "files of " + name;
        std::string writeList = WriteListOf(i, size);
        const VEXA_SHARE share = ShareOf(name, path, comment, writeList, VEXA_SHARE_STATUS_RECYCLE);
        VEXA_SHARE_DB *db = VEXAShareDBOpen();
        VEXAShareDBSet(db, share.szName, &share);
        vlibc::Owned<VEXA_SHARE, VEXAShareFree> record;
        int count = 0;
        while (VEXAShareDBCursorGet(db, record.ptr()) == 0) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
        VEXAShareDBClose(db);
        WriteBeside(bytes, beside, kSmbConfPath);
        for (int stage = 0; stage < 2; ++stage) {
            const pid_t child = fork();
            if (child == 0) {
                _exit(0);
            }
            waitpid(child, nullptr, 0);
        }
    }
    const double floor = Seconds(start);
    VLIBCFileUnlockAll();
    return floor;
}

// The figures of the recycle tree at one size.
struct RecycleFigures {
    vexasim::OlderReleaseSize size;
    Figures f;
    double step = 0;      // the recycle-bin step
    double stepCpu = 0;   // the updater's own CPU time in it
    double stepFloor = 0; // its own floor
    int switched = 0;     // shares whose bin the update turned on
    double Rest() const { return f.table.wall - step; }
    // The updater's own CPU time in the rest: what grows with the tree,
    // without the programs, whose wall time on a shared machine varies by
    // more than the rest's own work grows.
    double RestCpu() const { return f.table.self - stepCpu; }
};

std::vector<vexasim::OlderReleaseSize> RecycleSizes()
{
    if (FullSize()) {
        return {{.shares = 100, .users = 2000, .tasks = 50},
                {.shares = 1000, .users = 20000, .tasks = 500},
                {.shares = 3000, .users = 60000, .tasks = 1500}};
    }
    return {{.shares = 10, .users = 100, .tasks = 5}};
}

// The whole update of the recycle tree at each size beside its floor; the
// recycle-bin step beside its own floor; the rest of the update beside the
// floor of the whole and, across the sizes, how its cost per unit grows.
// Each size is measured once: the largest runs for minutes.
void BM_RecycleTreeAgainstItsFloor(benchmark::State &state)
{
    const Counters counters;
    std::vector<RecycleFigures> figures;
    for (auto _ : state) {
        figures.clear();
        for (const vexasim::OlderReleaseSize &size : RecycleSizes()) {
            RecycleFigures r;
            r.size = size;
            r.f = Measure(size, counters, RecycleTree);
            r.step = r.f.perStep.count(kRecycleStep) ? r.f.perStep.at(kRecycleStep).wall : 0;
            r.stepCpu = r.f.perStep.count(kRecycleStep) ? r.f.perStep.at(kRecycleStep).self : 0;
            r.stepFloor = RecycleFloor(size);
            {
                Appliance app;
                RecycleTree(app, size);
                ConfigUpdateRunSteps(vexasim::kOlderReleaseBuild, CONFIG_UPDATE_EVENT_ALL, gConfigUpdateVersionSteps);
                r.switched = SharesWithTheirBinOn();
            }
            figures.push_back(r);
        }
        state.SetIterationTime(figures.back().f.table.wall);
    }
    for (const RecycleFigures &r : figures) {
        char title[160];
        std::snprintf(title, sizeof(title),
                      "recycle tree, %d shares, %d users, %d tasks (%d shares switched):", r.size.shares, r.size.users,
                      r.size.tasks, r.switched);
        PrintPerStep(r.f);
        PrintFloor(title, r.f);
        std::fprintf(stderr, "  %-34s %9.4f   floor %9.4f   step / floor %.2f\n", "(recycle-bin step)", r.step,
                     r.stepFloor, r.stepFloor > 0 ? r.step / r.stepFloor : 0);
        std::fprintf(stderr, "  %-34s %9.4f   floor %9.4f   rest / floor %.2f\n", "(the rest of the update)", r.Rest(),
                     Floor(r.f), Floor(r.f) > 0 ? r.Rest() / Floor(r.f) : 0);
        if (r.f.failed) {
            std::fprintf(stderr, "  a row failed\n");
        }
        const std::string at = std::to_string(r.size.shares);
        state.counters["whole_s_" + at] = r.f.table.wall;
        state.counters["floor_s_" + at] = Floor(r.f);
        state.counters["recycle_s_" + at] = r.step;
        state.counters["recycle_floor_s_" + at] = r.stepFloor;
        state.counters["recycle_ratio_" + at] = r.stepFloor > 0 ? r.step / r.stepFloor : 0;
        state.counters["rest_ratio_" + at] = Floor(r.f) > 0 ? r.Rest() / Floor(r.f) : 0;
    }
    // Linear: the rest's cost per share (users and tasks grow with it) from
    // the middle size to the largest against that from the smallest to the
    // middle one; in wall time, and in the updater's own CPU time.
    if (figures.size() == 3) {
        const auto growth = [&figures](const char *what, double (RecycleFigures::*cost)() const) {
            const auto perUnit = [cost](const RecycleFigures &a, const RecycleFigures &b) {
                return ((b.*cost)() - (a.*cost)()) / static_cast<double>(b.size.shares - a.size.shares);
            };
            const double low = perUnit(figures[0], figures[1]);
            const double high = perUnit(figures[1], figures[2]);
            std::fprintf(stderr, "  rest per share, %s: %.6f s from %d to %d, %.6f s from %d to %d: growth %.2f\n",
                         what, low, figures[0].size.shares, figures[1].size.shares, high, figures[1].size.shares,
                         figures[2].size.shares, low > 0 ? high / low : 0);
            return low > 0 ? high / low : 0;
        };
        state.counters["rest_growth"] = growth("wall", &RecycleFigures::Rest);
        state.counters["rest_cpu_growth"] = growth("own cpu", &RecycleFigures::RestCpu);
    }
}
BENCHMARK(BM_RecycleTreeAgainstItsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The recycle-bin step alone on the recycle tree of one size, beside its
// own floor: VEXA_BENCH_RECYCLE_SHARES=N gives N shares (and the users and
// tasks that go with them in the tree above), without the whole table's
// floors, which at the largest size take many minutes more. The rows before
// the step run untimed, as in the table, so that the step finds the tree
// they leave. Beside the wall time: the updater's own CPU time and page
// faults per share update.
// The share rights map as the step left it, rewritten once per share
// (read, written beside, synced, renamed over it): a write the share update
// also makes for every share the map takes, which the floor above leaves
// out. 0 when the step left no map.
double MapRewrites(int shares)
{
    constexpr char kMap[] = "/usr/vexa/etc/share_right.map";
    if (!Appliance::Exists(kMap)) {
        return 0;
    }
    const std::string beside = std::string(kMap) + ".floor";
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < shares; ++i) {
        const std::string bytes = Appliance::ReadFile(kMap);
        WriteBeside(bytes, beside, kMap);
    }
    return Seconds(start);
}

int RecycleStepShares()
{
    const char *shares = std::getenv("VEXA_BENCH_RECYCLE_SHARES");
    const int count = shares ? std::atoi(shares) : 0;
    return count > 0 ? count : 10;
}

void BM_RecycleStepAgainstItsFloor(benchmark::State &state)
{
    const int shares = RecycleStepShares();
    const vexasim::OlderReleaseSize size = {.shares = shares, .users = shares * 20, .tasks = shares / 2};
    const Counters counters;
    Cost step;
    double floor = 0;
    double mapRewrites = 0;
    int switched = 0;
    for (auto _ : state) {
        {
            migration_test::LocalZone zone(nullptr);
            Appliance app;
            RecycleTree(app, size);
            for (const CONFIG_UPDATE_STEP *row = gConfigUpdateVersionSteps; row->step; ++row) {
                const CONFIG_UPDATE_STEP one[] = {*row, {0, nullptr, CONFIG_UPDATE_EVENT_ALL}};
                const bool timed = vexasim::StepName(row->step) == kRecycleStep;
                const Meter meter(counters);
                ConfigUpdateRunSteps(vexasim::kOlderReleaseBuild, CONFIG_UPDATE_EVENT_ALL, one);
                if (timed) {
                    step = meter.Took();
                }
            }
            switched = SharesWithTheirBinOn();
            mapRewrites = MapRewrites(switched);
        }
        floor = RecycleFloor(size);
        state.SetIterationTime(step.wall);
    }
    std::fprintf(stderr, "recycle-bin step alone, %d shares, %d users, %d tasks (%d shares switched), load %.2f:\n",
                 size.shares, size.users, size.tasks, switched, LoadAverage());
    std::fprintf(stderr, "  %-34s %9s %9s %9s %6s %6s %7s\n", "", "wall s", "cpu s", "prog cpu", "forks", "execs",
                 "faults");
    PrintCost(kRecycleStep, step);
    std::fprintf(stderr, "  %-34s %9.4f   floor %9.4f   step / floor %.2f\n", "(recycle-bin step)", step.wall, floor,
                 floor > 0 ? step.wall / floor : 0);
    std::fprintf(stderr, "  %-34s %9.4f   (not in the floor)\n", "(rights map rewritten per share)", mapRewrites);
    const double updates = std::max(1, switched);
    std::fprintf(stderr, "  per share update: %.2f ms wall, %.2f ms own cpu, %.0f page faults\n",
                 step.wall * 1e3 / updates, step.self * 1e3 / updates, static_cast<double>(step.faults) / updates);
    state.counters["recycle_s"] = step.wall;
    state.counters["recycle_floor_s"] = floor;
    state.counters["recycle_ratio"] = floor > 0 ? step.wall / floor : 0;
    state.counters["recycle_self_cpu_s"] = step.self;
    state.counters["recycle_faults"] = static_cast<double>(step.faults);
    state.counters["shares"] = size.shares;
}
BENCHMARK(BM_RecycleStepAgainstItsFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
