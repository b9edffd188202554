// Small helpers of the scheduler tests: task records owned by the test, a
// string hash made from pairs and read back as a map, and a list of tasks.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexa/sched_task.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"

namespace schedtest {

struct TaskFree {
    void operator()(VEXA_SCHED_TASK *p) const { VEXASchedTaskFree(p); }
};
using Task = std::unique_ptr<VEXA_SCHED_TASK, TaskFree>;

// A zero-filled record, as the library allocates them.
inline Task NewTask()
{
    return Task(static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))));
}

// The bytes of a record outside its text fields alike, and each text the
// same string: the record as every reader of a task sees it (what lies past
// the end of a text is never read).
inline void ExpectSameTask(const VEXA_SCHED_TASK &want, const VEXA_SCHED_TASK &got, const std::string &what = "")
{
    auto texts = [](VEXA_SCHED_TASK &t) {
        return std::vector<std::pair<char *, size_t>>{
            {t.name, sizeof(t.name)},         {t.nextTriggerTime, sizeof(t.nextTriggerTime)},
            {t.week, sizeof(t.week)},         {t.editDialog, sizeof(t.editDialog)},
            {t.editForm, sizeof(t.editForm)}, {t.app, sizeof(t.app)},
            {t.appName, sizeof(t.appName)},   {t.appArgs, sizeof(t.appArgs)},
            {t.action, sizeof(t.action)},     {t.cmd, sizeof(t.cmd)}};
    };
    auto a = std::make_unique<VEXA_SCHED_TASK>(want);
    auto b = std::make_unique<VEXA_SCHED_TASK>(got);
    const auto ta = texts(*a), tb = texts(*b);
    for (size_t i = 0; i < ta.size(); ++i) {
        EXPECT_STREQ(ta[i].first, tb[i].first) << what << " text " << i;
        std::memset(ta[i].first, 0, ta[i].second);
        std::memset(tb[i].first, 0, tb[i].second);
    }
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), sizeof(VEXA_SCHED_TASK))) << what << " the numbers";
}

using Pairs = std::map<std::string, std::string>;

// A string hash freed at the end of the scope.
class Hash {
public:
    explicit Hash(const Pairs &pairs = {}) : hash_(VLIBCSzHashAlloc(1024))
    {
        for (const auto &[k, v] : pairs) {
            VLIBCSzHashSetValue(&hash_, k.c_str(), v.c_str());
        }
    }
    ~Hash() { VLIBCSzHashFree(hash_); }
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;

    VLIBC_SZ_HASH *get() const { return hash_; }
    VLIBC_SZ_HASH **ptr() { return &hash_; }

    Pairs Read() const
    {
        Pairs pairs;
        VLIBC_SZ_LIST *keys = VLIBCSzListAlloc(0);
        VLIBCSzHashEnumKey(hash_, &keys);
        for (int i = 0; i < keys->count; ++i) {
            const char *k = VLIBCSzListGet(keys, i);
            pairs[k] = VLIBCSzHashGetValue(hash_, k);
        }
        VLIBCSzListFree(keys);
        return pairs;
    }

private:
    VLIBC_SZ_HASH *hash_;
};

// The pairs of a stored task with every required key: the hash the task
// file's section gives.
inline Pairs StoredPairs()
{
    return {
        {"id", "7"},
        {"name", "Clean up"},
        {"run hour", "2"},
        {"run min", "30"},
        {"app", "VEXA.KVT.TaskScheduler.App"},
        {"app name", "#task:user_defined#"},
        {"action", "#task:run_script#"},
        {"cmd", "L2Jpbi9jbGVhbnVw"}, // "/bin/cleanup"
        {"state", "enabled"},
        {"type", "daily"},
    };
}

// A task list owned by the test: tasks pushed at the end.
class TaskList {
public:
    ~TaskList() { VEXASchedTaskListFree(&head_); }
    VEXA_SCHED_TASK *Push(int id, const char *name = "")
    {
        Task t = NewTask();
        t->id = id;
        std::snprintf(t->name, sizeof(t->name), "%s", name);
        VEXA_SCHED_TASK **tail = &head_;
        while (*tail) {
            tail = &(*tail)->next;
        }
        *tail = t.release();
        return *tail;
    }
    VEXA_SCHED_TASK **ptr() { return &head_; }
    VEXA_SCHED_TASK *get() const { return head_; }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const VEXA_SCHED_TASK *p = head_; p; p = p->next) {
            ids.push_back(p->id);
        }
        return ids;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const VEXA_SCHED_TASK *p = head_; p; p = p->next) {
            names.emplace_back(p->name);
        }
        return names;
    }

private:
    VEXA_SCHED_TASK *head_ = nullptr;
};

inline void ClearError()
{
    VLIBCErrorCodeSet(0);
}

} // namespace schedtest
