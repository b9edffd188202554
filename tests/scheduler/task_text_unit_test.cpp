// The section a task is written as, made without the hash of the task.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "scheduler/task/task_int.h"
#include "task_fixture.h"
#include "tests/core/hash_text.h"
#include "vexa/sched_task.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"

namespace {

using schedtest::NewTask;
using schedtest::Task;

// The section as the section writer writes the hash of the task.
std::string FromHash(const VEXA_SCHED_TASK &task, const char *szSection, int *pResult)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(scheduler::internal::kTaskHashArea));
    *pResult = VEXASchedTaskToHash(hash.ptr(), &task);
    if (*pResult != 0) {
        return "";
    }
    return hashtest::Written(szSection, hash.get(), nullptr, pResult);
}

// Tasks of every length the fields allow: the lines come in the order of
// the hash, which its growth decides, and hold the same texts.
TEST(TaskSectionText, TheLinesOfTheTasksHash)
{
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    const auto fill = [&](char *field, size_t size) {
        const size_t n = next(4) == 0 ? next(static_cast<uint32_t>(size)) : next(30);
        for (size_t i = 0; i < n; ++i) {
            field[i] = next(50) == 0 ? '\n' : static_cast<char>('a' + next(26));
        }
        field[n] = '\0';
    };
    for (int run = 0; run < 400; ++run) {
        Task task = NewTask();
        task->id = static_cast<int32_t>(next(100000)) - 10;
        task->state = next(2) ? VEXA_SCHED_STATE_ENABLED : VEXA_SCHED_STATE_DISABLED;
        task->type = VEXA_SCHED_TYPE_WEEKLY;
        task->runHour = next(24);
        task->startYear = next(3000);
        task->owner = next(2) ? 0 : 4000000000u;
        fill(task->name, sizeof(task->name));
        fill(task->week, sizeof(task->week));
        fill(task->app, sizeof(task->app));
        fill(task->appArgs, sizeof(task->appArgs));
        fill(task->editForm, sizeof(task->editForm));
        fill(task->cmd, sizeof(task->cmd));
        const std::string section = std::to_string(task->id);
        int result = 0;
        const std::string expected = FromHash(*task, section.c_str(), &result);
        ASSERT_EQ(0, result) << run;
        std::string text;
        ASSERT_EQ(0, scheduler::internal::TaskSectionText(task.get(), section, &text)) << run;
        ASSERT_EQ(expected, text) << "run " << run;
    }
}

// A task that no hash takes is no section either.
TEST(TaskSectionText, AStateWithoutANameIsRefusedAsByTheHash)
{
    Task task = NewTask();
    task->state = 42;
    int result = 0;
    FromHash(*task, "1", &result);
    EXPECT_EQ(-1, result);
    std::string text;
    EXPECT_EQ(-1, scheduler::internal::TaskSectionText(task.get(), "1", &text));
}

} // namespace
