// The copy of a task record as its readers see it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "task_fixture.h"
#include "vexa/sched_task.h"

namespace {

using schedtest::ExpectSameTask;

std::unique_ptr<VEXA_SCHED_TASK> Filled(unsigned char byte)
{
    auto task = std::make_unique<VEXA_SCHED_TASK>();
    std::memset(static_cast<void *>(task.get()), byte, sizeof(VEXA_SCHED_TASK));
    return task;
}

// Each copy reads as its source, field by field, whatever the source held
// past the end of its texts: full texts, the numbers between and after the
// texts, and bytes left past a NUL.
TEST(CopyTask, TheCopyReadsAsItsSource)
{
    auto plain = Filled(0);
    plain->id = 7;
    plain->state = VEXA_SCHED_STATE_ENABLED;
    plain->canEditFromUI = 1; // the last number before the texts at the end
    plain->lastWorkHour = 23;
    std::strcpy(plain->name, "Daily0");
    std::strcpy(plain->cmd, "/usr/vexa/bin/vexabackup --backup 1");
    auto full = Filled(0);
    // A text that fills its field, and bytes past the NUL of a text, as a
    // text that got shorter leaves them (the last byte of the command too).
    std::memset(full->action, 'a', VEXA_SCHED_ACTION_SIZE - 1);
    full->cmd[VEXA_SCHED_CMD_SIZE - 1] = 'Z';
    std::strcpy(full->appArgs, "x");
    full->appArgs[VEXA_SCHED_APP_ARGS_SIZE - 1] = 'y';
    full->name[1] = 'z';
    for (const VEXA_SCHED_TASK *source : {plain.get(), full.get()}) {
        auto copy = Filled(0);
        scheduler::CopyTask(copy.get(), *source);
        ExpectSameTask(*source, *copy);
    }
    auto copy = Filled(0);
    scheduler::CopyTask(copy.get(), *full);
    EXPECT_EQ(std::string(VEXA_SCHED_ACTION_SIZE - 1, 'a'), copy->action);
    EXPECT_STREQ("x", copy->appArgs);
}

// A record reused for one task after another reads as the last source,
// whatever the tasks before left in it: texts made shorter after longer
// ones, and a record whose every byte was something else.
TEST(CopyTask, ACopyOverAnotherTaskLeavesNothingOfIt)
{
    auto zero = Filled(0);
    auto record = Filled(0x7e);
    record->name[VEXA_SCHED_NAME_SIZE - 1] = '\0';
    scheduler::CopyTask(record.get(), *zero);
    ExpectSameTask(*zero, *record);
    std::strcpy(record->cmd, "a much longer command than the next one");
    auto shorter = Filled(0);
    std::strcpy(shorter->cmd, "short");
    scheduler::CopyTask(record.get(), *shorter);
    ExpectSameTask(*shorter, *record);
}

} // namespace
