// Power tasks listed, read by id, created, edited and deleted: each change
// is one entry of the power schedule file, followed by a sync.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backends_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace scheduler::internal {

namespace {

using OwnedTask = vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree>;

// One list of the schedule in a fixed array. Only the first count entries are meaningful, and
// count must stay between 0 and VEXA_POWER_SCHED_MAX; ReadList turns a negative result into 0 for
// that reason.
struct PowerList {
    VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX] = {};
    int count = 0;
};

// The list of the power-on (fOff 0) or power-off schedule: false on error.
bool ReadList(int fOff, PowerList *pList)
{
    pList->count =
        VEXAAutoPowerConfGet(fOff ? VEXA_POWER_OFF_LIST : VEXA_POWER_ON_LIST, VEXA_POWER_SCHED_MAX, pList->entries);
    if (pList->count < 0) {
        pList->count = 0;
        VLIBC_LOG("Get auto poweron conf failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

// The position of the first entry of the list whose id is the id, or -1.
// Entries are in range once read, so every entry has an id; should one not,
// it is logged and passed over.
int FindEntry(const PowerList &list, int fOff, int32_t id)
{
    for (int i = 0; i < list.count; ++i) {
        const int32_t entryId = vexaautopower_get_from_psched(&list.entries[i], fOff);
        if (entryId == -1) {
            VLIBC_LOG("wired id in power schedule [%ld] ", static_cast<long>(entryId));
            continue;
        }
        if (entryId == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

// Returns how many tasks were added, or -1. The new tasks are gathered in a chain of their own and
// joined to the caller's list only at the end, so an error in either schedule leaves that list as
// it was. Each task goes to the front of the chain: two power-on entries and one power-off entry
// come out as Off 0, On 1, On 0.
int vexaautopower_list(VEXA_SCHED_TASK **pTaskList, TaskFilter filter)
{
    VLIBC_CHECK_ARG(((void *)0) != pTaskList, -1);
    VEXA_SCHED_TASK *added = nullptr;
    int count = 0;
    // Frees the tasks already chained; the one still being filled belongs to its OwnedTask and
    // goes with it on return.
    auto fail = [&]() {
        VEXASchedTaskListFree(&added);
        return -1;
    };
    for (int off = 0; off <= 1; ++off) {
        PowerList list;
        if (!ReadList(off, &list)) {
            return fail();
        }
        for (int i = 0; i < list.count; ++i) {
            OwnedTask task(static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))));
            if (!task) {
                VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
                VLIBC_LOG("malloc VEXA_SCHED_TASK failed.");
                return fail();
            }
            if (vexaautopower_get_default(task.get()) != 0) {
                VLIBC_LOG("Get default failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                return fail();
            }
            // The number is the entry's position in its own list, counted before the filter, so
            // leaving out other tasks does not renumber this one.
            std::snprintf(task->name, sizeof(task->name), "Power%s task %d", off ? "Off" : "On", i);
            task->id = vexaautopower_get_from_psched(&list.entries[i], off);
            if (task->id == -1) {
                VLIBC_LOG("vexaautopower_get_from_psched failed.");
                return fail();
            }
            if (vexaautopower_task_from_psched(&list.entries[i], off, task.get()) != 0) {
                VLIBC_LOG("Get task from Power schedule failed. ");
                return fail();
            }
            if (filter && !filter(task.get())) {
                continue;
            }
            // The link is set while the task is still owned; release() then hands it to the chain,
            // which VEXASchedTaskListFree clears on failure.
            task->next = added;
            added = task.release();
            ++count;
        }
    }
    if (count == 0) {
        return 0;
    }
    // Walking the links rather than the tasks lets an empty list and a filled one be extended by
    // the same assignment.
    VEXA_SCHED_TASK **tail = pTaskList;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = added;
    return count;
}

// Returns 1 when found, 0 when the id does not decode or no entry has it, and -1 on error. The
// backend is set before any of these outcomes.
int vexaautopower_get_by_id(int32_t id, VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    pTask->backend = VEXA_SCHED_BACKEND_VEXAAUTOPOWER;
    VEXA_POWER_SCHED entry{};
    int off = 0;
    // The id itself carries the entry and tells which list it belongs to. The task is later filled
    // from this decoded entry; the file is read to confirm that the id is stored and to get the
    // position used in the name.
    if (!vexaautopower_id_decode(id, &entry, &off)) {
        return 0;
    }
    PowerList list;
    if (!ReadList(off, &list)) {
        return -1;
    }
    const int at = FindEntry(list, off, id);
    if (at < 0) {
        return 0;
    }
    if (vexaautopower_get_default(pTask) != 0) {
        VLIBC_LOG("Get default failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    std::snprintf(pTask->name, sizeof(pTask->name), "Power%s %d", off ? "off" : "on", at);
    pTask->id = id;
    if (vexaautopower_task_from_psched(&entry, off, pTask) != 0) {
        VLIBC_LOG("Get task from Power schedule failed. id:[%ld]", static_cast<long>(id));
        return -1;
    }
    return 1;
}

// Stores the task under the id, or removes the entry when pTask is null. Returns 1 when the list
// was written, 0 when there was nothing to do and -1 on error. The whole list is read, changed in
// memory and written back, and the id alone decides which of the two lists that is. Callers run
// vexaautopower_sync afterwards, as nothing here touches the hardware or the crontab.
int vexaautopower_conf_entry_set(int32_t id, const VEXA_SCHED_TASK *pTask)
{
    VEXA_POWER_SCHED decoded{};
    int off = 0;
    if (!vexaautopower_id_decode(id, &decoded, &off)) {
        return 0;
    }
    PowerList list;
    if (!ReadList(off, &list)) {
        return -1;
    }
    int at = FindEntry(list, off, id);
    if (pTask) {
        VEXA_POWER_SCHED entry{};
        if (vexaautopower_psched_from_task(pTask, &entry) != 0) {
            VLIBC_LOG("Convert to autopower schedule failed. ");
            return -1;
        }
        if (at < 0) {
            // The file holds at most this many entries of a list: one more
            // would be lost at the next read.
            if (list.count == VEXA_POWER_SCHED_MAX) {
                VLIBC_ERR(VEXA_POWER_ERR_BAD_ARGUMENT);
                VLIBC_LOG("Power schedule is full. num:[%d]", list.count);
                return -1;
            }
            // The old count is the index of the new last entry: with 3 stored, the entry goes to
            // index 3 and the count becomes 4.
            at = list.count++;
        }
        // An entry already found under the id is overwritten in place, so creating the same
        // schedule twice does not add a second entry.
        list.entries[at] = entry;
    } else {
        if (at < 0) {
            return 0;
        }
        // Closes the gap and keeps the order: removing index 1 of 5 moves the 3 entries behind it
        // down by one. For the last entry the size is 0 and nothing moves.
        std::memmove(&list.entries[at], &list.entries[at + 1],
                     sizeof(list.entries[0]) * static_cast<size_t>(list.count - at - 1));
        --list.count;
    }
    if (VEXAAutoPowerConfSet(off ? VEXA_POWER_OFF_LIST : VEXA_POWER_ON_LIST, list.count, list.entries) < 0) {
        VLIBC_LOG("VEXAAutoPowerConfSet failed. num:[%d] " VLIBC_ERR_SUFFIX, list.count, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int vexaautopower_create(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VEXA_POWER_SCHED entry{};
    if (vexaautopower_psched_from_task(pTask, &entry) != 0) {
        VLIBC_LOG("convert task from power schedule failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    int off;
    if (std::strcmp(pTask->appArgs, "poweron") == 0) {
        off = 0;
    } else if (std::strcmp(pTask->appArgs, "poweroff") == 0) {
        off = 1;
    } else {
        VLIBC_LOG("Invalid app args for power [%s]", pTask->appArgs);
        return -1;
    }
    // The id is derived from the entry and its list, not drawn from a counter, so the conversion
    // and the choice of list must both come first.
    const int32_t id = vexaautopower_get_from_psched(&entry, off);
    if (id == -1) {
        VLIBC_LOG("wired id in transform [%ld] ", static_cast<long>(id));
        return -1;
    }
    // The caller's record receives the id and, if it had none, a name before anything is stored,
    // and keeps them if a later step fails.
    pTask->id = id;
    if (pTask->name[0] == '\0') {
        std::snprintf(pTask->name, sizeof(pTask->name), "%s", "Power task");
    }
    if (vexaautopower_conf_entry_set(id, pTask) < 0) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
        return -1;
    }
    // The file is already written at this point, so -1 from here means the entry is stored but the
    // sync did not complete.
    if (vexaautopower_sync() != 0) {
        VLIBC_LOG("sync power hw failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// The entry to replace is looked up by the id the task already has; unlike in
// vexaautopower_create, no id is derived from the new values.
int vexaautopower_edit(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    if (vexaautopower_conf_entry_set(pTask->id, pTask) < 0) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
        return -1;
    }
    if (vexaautopower_sync() != 0) {
        VLIBC_LOG("sync hw autopower failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Returns 1 when an entry was removed, 0 when none had the id and -1 on error.
int vexaautopower_delete(int32_t id)
{
    const int removed = vexaautopower_conf_entry_set(id, nullptr);
    if (removed < 0) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
        return -1;
    }
    // Nothing was removed and the file was not rewritten, so the sync is skipped.
    if (removed == 0) {
        return 0;
    }
    if (vexaautopower_sync() != 0) {
        VLIBC_LOG("sync power hw failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

} // namespace scheduler::internal
