// The records of a batch of scheduled tasks, made in one allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "migration/sched/sched_int.h"
#include "tests/scheduler/task_fixture.h"

namespace {

using migration::internal::TaskRecords;
using schedtest::ExpectSameTask;

// Each record reads as its source, field by field, whatever the source held
// past the end of its texts. There are as many records as asked for.
TEST(TaskRecords, EachRecordReadsAsItsSourceUpToTheCapacity)
{
    std::vector<VEXA_SCHED_TASK> sources(2);
    std::memset(sources.data(), 0, sizeof(VEXA_SCHED_TASK) * sources.size());
    sources[0].id = 7;
    sources[0].state = VEXA_SCHED_STATE_ENABLED;
    sources[0].canEditFromUI = 1; // the last number before the texts at the end
    sources[0].lastWorkHour = 23;
    std::strcpy(sources[0].name, "Daily0");
    std::strcpy(sources[0].cmd, "/usr/vexa/bin/vexabackup --backup 1");
    // A text that fills its field, and bytes past the NUL of a text, as a
    // text that got shorter leaves them (the last byte of the command too).
    std::memset(sources[1].action, 'a', VEXA_SCHED_ACTION_SIZE - 1);
    sources[1].cmd[VEXA_SCHED_CMD_SIZE - 1] = 'Z';
    std::strcpy(sources[1].appArgs, "x");
    sources[1].appArgs[VEXA_SCHED_APP_ARGS_SIZE - 1] = 'y';
    sources[1].name[1] = 'z';

    TaskRecords records(3);
    ASSERT_TRUE(records.Ok());
    std::vector<VEXA_SCHED_TASK *> made;
    for (const VEXA_SCHED_TASK &source : {sources[0], sources[1], sources[0]}) {
        made.push_back(records.Add(source));
        ASSERT_NE(nullptr, made.back());
    }
    EXPECT_EQ(nullptr, records.Add(sources[0])) << "all three are taken";
    ExpectSameTask(sources[0], *made[0]);
    ExpectSameTask(sources[1], *made[1]);
    ExpectSameTask(sources[0], *made[2]);
    EXPECT_EQ(std::string(VEXA_SCHED_ACTION_SIZE - 1, 'a'), made[1]->action);
    EXPECT_STREQ("x", made[1]->appArgs);
    made[2]->id = 9;
    EXPECT_EQ(7, made[0]->id) << "records of their own";
}

// A batch after another (whose block it may take over) has records that
// read as their sources, whatever the earlier batch wrote into its own:
// full texts, and texts made shorter after longer ones.
TEST(TaskRecords, ALaterBatchCopiesOverWhatAnEarlierOneLeft)
{
    auto zero = std::make_unique<VEXA_SCHED_TASK>();
    std::memset(zero.get(), 0, sizeof(VEXA_SCHED_TASK));
    for (size_t first : {size_t{4}, size_t{2}}) {
        {
            TaskRecords records(first);
            ASSERT_TRUE(records.Ok());
            for (size_t i = 0; i < first; ++i) {
                VEXA_SCHED_TASK *record = records.Add(*zero);
                ASSERT_NE(nullptr, record);
                std::memset(static_cast<void *>(record), 0x7e, sizeof(VEXA_SCHED_TASK));
                if (i % 2 == 1) {
                    std::strcpy(record->cmd, "short");
                    record->name[VEXA_SCHED_NAME_SIZE - 1] = '\0';
                }
            }
        }
        TaskRecords later(3);
        ASSERT_TRUE(later.Ok());
        for (int i = 0; i < 3; ++i) {
            const VEXA_SCHED_TASK *record = later.Add(*zero);
            ASSERT_NE(nullptr, record);
            ExpectSameTask(*zero, *record);
        }
    }
}

TEST(TaskRecords, NoneAskedForIsNoBlock)
{
    TaskRecords records(0);
    EXPECT_FALSE(records.Ok());
    VEXA_SCHED_TASK source{};
    EXPECT_EQ(nullptr, records.Add(source));
}

} // namespace
