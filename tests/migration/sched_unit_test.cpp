// The records of a batch of scheduled tasks, made in one allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "migration/sched/sched_int.h"

namespace {

using migration::internal::TaskRecords;

// Each record is the source copied whole into a zero-filled record, though
// only what the source holds is written; there are as many as asked for.
TEST(TaskRecords, EachRecordIsAWholeCopyOfItsSourceUpToTheCapacity)
{
    std::vector<VEXA_SCHED_TASK> sources(2);
    std::memset(sources.data(), 0, sizeof(VEXA_SCHED_TASK) * sources.size());
    sources[0].id = 7;
    sources[0].state = VEXA_SCHED_STATE_ENABLED;
    std::strcpy(sources[0].name, "Daily0");
    std::strcpy(sources[0].cmd, "/usr/vexa/bin/vexabackup --backup 1");
    // A byte in the last, partial piece of the record, and one past the
    // NUL of a text, as a text that got shorter leaves it.
    reinterpret_cast<unsigned char *>(&sources[1])[sizeof(VEXA_SCHED_TASK) - 1] = 0x5a;
    std::strcpy(sources[1].appArgs, "x");
    sources[1].appArgs[VEXA_SCHED_APP_ARGS_SIZE - 1] = 'y';

    TaskRecords records(3);
    ASSERT_TRUE(records.Ok());
    std::vector<VEXA_SCHED_TASK *> made;
    for (const VEXA_SCHED_TASK &source : {sources[0], sources[1], sources[0]}) {
        made.push_back(records.Add(source));
        ASSERT_NE(nullptr, made.back());
    }
    EXPECT_EQ(nullptr, records.Add(sources[0])) << "all three are taken";
    EXPECT_EQ(0, std::memcmp(made[0], &sources[0], sizeof(VEXA_SCHED_TASK)));
    EXPECT_EQ(0, std::memcmp(made[1], &sources[1], sizeof(VEXA_SCHED_TASK)));
    EXPECT_EQ(0, std::memcmp(made[2], &sources[0], sizeof(VEXA_SCHED_TASK)));
    made[2]->id = 9;
    EXPECT_EQ(7, made[0]->id) << "records of their own";
}

TEST(TaskRecords, NoneAskedForIsNoBlock)
{
    TaskRecords records(0);
    EXPECT_FALSE(records.Ok());
    VEXA_SCHED_TASK source{};
    EXPECT_EQ(nullptr, records.Add(source));
}

} // namespace
