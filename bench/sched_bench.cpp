// Ordinary scheduled tasks with 50 and 500 tasks: loading them all from the
// working copy, loading and saving one (its section into both task files,
// then the crontab rewritten) and writing the crontab of all; and saving
// 500 new tasks into a file of 500, one at a time and as one batch. Each
// figure should grow linearly with the task count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "backends/backends_int.h"
#include "vexa/sched_backend.h"
#include "vexasim.h"

namespace {

using vexasim::Appliance;
using namespace scheduler::internal;

// Builds one section per task with contiguous ids from 1, so TaskFile(2) holds [1] and [2]. The
// benchmarks rely on this: id count / 2 exists for both sizes, and the highest stored id equals
// count.
std::string TaskFile(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const std::string id = std::to_string(i);
        text += "[" + id + "]\nid=" + id + "\nname=Task " + id +
                "\nrun hour=2\nrun min=30\nrepeat hour=4\nlast work hour=10\napp=VEXA.KVT.TaskScheduler.App\n"
                "app name=#task:user_defined#\naction=#task:run_script#\ncmd=L2Jpbi9jbGVhbnVw\nstate=enabled\n"
                "type=weekly\nweek=0101010\nstart year=2013\nstart month=3\nstart day=7\n";
    }
    return text;
}

// The member app is constructed before the constructor body runs, so the Appliance exists before
// any file is written, and it lives until the benchmark function returns.
struct Scene {
    explicit Scene(int count)
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        const std::string text = TaskFile(count);
        // Both task files start with the same text, so a save that updates both finds the same
        // sections in each.
        Appliance::WriteFile("/usr/vexa/etc/scheduled_tasks", text);
        Appliance::WriteFile("/tmp/scheduled_tasks", text);
        // The crontab starts with an entry that belongs to none of the generated tasks.
        Appliance::WriteFile("/etc/crontab", "SHELL=/bin/sh\n17\t*\t*\t*\t*\troot\t/usr/bin/other\n");
    }
    Appliance app;
};

void BM_SchedTasksLoad(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    for (auto _ : state) {
        VEXA_SCHED_TASK *list = nullptr;
        if (vexaschedule_list(&list, nullptr) != count) {
            state.SkipWithError("not every task was listed");
        }
        // Freeing is inside the timed loop, so the figure covers building and releasing the whole
        // list.
        VEXASchedTaskListFree(&list);
    }
    // Counts tasks, not listings: if the cost is linear, the items per second for 50 and 500 stay
    // close.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SchedTasksLoad)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_SchedTaskSave(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    VEXA_SCHED_TASK *task = VEXASchedTaskAlloc();
    // Picks a section in the middle of the file, 25 of 50 or 250 of 500. This load happens before
    // timing starts.
    if (!task || VEXASchedTaskLoad(count / 2, task) != 0) {
        state.SkipWithError("no task to save");
    }
    for (auto _ : state) {
        // Gives each save a minute different from the one before; the modulo turns 59 into 0,
        // keeping the value within an hour.
        task->runMin = (task->runMin + 1) % 60;
        if (VEXASchedTaskSave(task) != 0) {
            state.SkipWithError("save failed");
        }
    }
    VEXASchedTaskFree(task);
}
BENCHMARK(BM_SchedTaskSave)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_SchedTaskLoad(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    // One task object takes every load, so its allocation is not timed.
    VEXA_SCHED_TASK *task = VEXASchedTaskAlloc();
    for (auto _ : state) {
        if (!task || VEXASchedTaskLoad(count / 2, task) != 0) {
            state.SkipWithError("load failed");
        }
    }
    VEXASchedTaskFree(task);
}
BENCHMARK(BM_SchedTaskLoad)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// 500 new tasks saved into a file of 500: with VEXASchedTaskSave one after
// the other (range 0) or with one SaveTasks (range 1). Each iteration starts
// from the same files.
void BM_SchedTasksSaveNew(benchmark::State &state)
{
    constexpr int kStored = 500, kNew = 500;
    const bool batch = state.range(0) == 1;
    Scene scene(kStored);
    const std::string text = TaskFile(kStored);
    std::vector<VEXA_SCHED_TASK *> tasks;
    for (int i = 0; i < kNew; ++i) {
        tasks.push_back(VEXASchedTaskAlloc());
    }
    std::vector<int> results(kNew);
    for (auto _ : state) {
        // Restoring the files and ids is kept out of the measured time.
        state.PauseTiming();
        Appliance::WriteFile("/usr/vexa/etc/scheduled_tasks", text);
        Appliance::WriteFile("/tmp/scheduled_tasks", text);
        for (VEXA_SCHED_TASK *t : tasks) {
            // A save replaces this marker with a real id, so it must be set again; otherwise later
            // iterations would save under the ids already assigned.
            t->id = VEXA_SCHED_TASK_NEW_ID;
        }
        state.ResumeTiming();
        bool ok = true;
        if (batch) {
            ok = scheduler::SaveTasks(tasks, results) == 0;
        } else {
            for (VEXA_SCHED_TASK *t : tasks) {
                // The save stands left of && so that it runs even after an earlier failure; the
                // other order would skip the remaining saves.
                ok = VEXASchedTaskSave(t) == 0 && ok;
            }
        }
        // New ids continue from the highest stored one: 501 for the first task, 500 + 500 = 1000
        // for the last. Any other last id means the batch or the loop did not add every task to a
        // fresh file.
        if (!ok || tasks.back()->id != kStored + kNew) {
            state.SkipWithError("save failed");
        }
    }
    for (VEXA_SCHED_TASK *t : tasks) {
        VEXASchedTaskFree(t);
    }
    state.SetItemsProcessed(state.iterations() * kNew);
}
BENCHMARK(BM_SchedTasksSaveNew)->ArgName("batch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SchedCrontabWrite(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Scene scene(count);
    VEXA_SCHED_TASK *list = nullptr;
    // The list is read once, before timing, so the loop measures only the writing. From the second
    // iteration on, each write replaces the output of the previous one.
    vexaschedule_list(&list, nullptr);
    for (auto _ : state) {
        if (vexaschedule_crontab_write(list) != 0) {
            state.SkipWithError("crontab write failed");
        }
    }
    VEXASchedTaskListFree(&list);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SchedCrontabWrite)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
