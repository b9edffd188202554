// The power-schedule backend: every entry of the power schedule file shown
// as a task whose id encodes the whole entry. Its record, the ids, and the
// task of an entry and back.
#include <cstdio>
#include <cstring>

#include "backends_int.h"
#include "power/power_int.h"
#include "task/task_int.h"
#include "vlibc/log.h"

namespace scheduler::internal {

namespace {

// An id reads, in decimal, as one lead digit, three digits of weekday bits, two of the hour and
// two of the minute.
constexpr int32_t kLeadUnit = 10000000;
// The enabled flag is added to the lead, so power-on ids start with 6 (disabled) or 7 (enabled)
// and power-off ids with 8 or 9.
constexpr int32_t kPowerOnLead = 6;
constexpr int32_t kPowerOffLead = 8;

} // namespace

int vexaautopower_init(const char *szName, VEXA_SCHED_BACKEND *pBackend)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(NULL != pBackend, -1);
    // A wrong name is refused before the record is touched.
    if (std::strcmp(szName, "vexaautopower") != 0) {
        VLIBC_LOG("backend name is mismatch for vexaautopower!! [%s]", szName);
        return -1;
    }
    pBackend->name = "vexaautopower";
    pBackend->fnSync = vexaautopower_sync;
    pBackend->fnCreate = vexaautopower_create;
    pBackend->fnEdit = vexaautopower_edit;
    pBackend->fnDelete = vexaautopower_delete;
    pBackend->fnGetDefault = vexaautopower_get_default;
    pBackend->fnIsOwnId = vexaautopower_is_own_id;
    pBackend->fnGetById = vexaautopower_get_by_id;
    pBackend->fnRun = vexaautopower_run;
    pBackend->fnList = vexaautopower_list;
    return 0;
}

// The id is computed from the entry and stored nowhere, so a change to any field, even just
// enabling the entry, gives the task another id.
int32_t vexaautopower_get_from_psched(const VEXA_POWER_SCHED *pEntry, int fOff)
{
    // Each field has its own digits only while it is in range.
    if (!pEntry || !PowerEntryInRange(*pEntry)) {
        return -1;
    }
    // An enabled power-on entry for all days (127) at 07:30 gives 10000000 + 60000000 + 1270000 +
    // 700 + 30 = 71270730.
    return pEntry->enabled * kLeadUnit + (fOff ? kPowerOffLead : kPowerOnLead) * kLeadUnit + pEntry->weekdays * 10000 +
           pEntry->hour * 100 + pEntry->minute;
}

// Takes the digits apart again: 71270730 gives lead 7, weekdays 127, hour 7 and minute 30. The
// outputs are left alone when the result is false.
bool vexaautopower_id_decode(int32_t id, VEXA_POWER_SCHED *pEntry, int *pfOff)
{
    const int32_t lead = id / kLeadUnit;
    // This also turns away -1, the id of no entry, whose lead is 0, and ids from 100000000 up,
    // whose lead is 10 or more.
    if (lead < 6 || lead > 9) {
        return false;
    }
    pEntry->minute = static_cast<uint8_t>(id % 100);
    pEntry->hour = static_cast<uint8_t>((id / 100) % 100);
    pEntry->weekdays = static_cast<uint8_t>((id / 10000) % 1000);
    pEntry->enabled = lead == 7 || lead == 9 ? 1 : 0;
    *pfOff = lead >= 8 ? 1 : 0;
    return true;
}

// Decided from the digits alone: a 1 does not mean that the schedule holds such an entry.
int vexaautopower_is_own_id(int32_t id)
{
    VEXA_POWER_SCHED entry{};
    int off = 0;
    return vexaautopower_id_decode(id, &entry, &off) ? 1 : 0;
}

int vexaautopower_get_default(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    return DefaultTaskFill(pTask, "Power", "#schedule:power_on_off#");
}

// Does not assign the task's id; a caller that needs it has to set it.
int vexaautopower_task_from_psched(const VEXA_POWER_SCHED *pEntry, int fOff, VEXA_SCHED_TASK *pTask)
{
    if (!pEntry || !pTask) {
        return -1;
    }
    pTask->state = pEntry->enabled == 1 ? VEXA_SCHED_STATE_ENABLED : VEXA_SCHED_STATE_DISABLED;
    for (int day = 0; day < 7; ++day) {
        // Bit 0 becomes the first character: weekdays 62 (bits 1 to 5) gives "0111110".
        pTask->week[day] = (pEntry->weekdays & (1u << day)) ? '1' : '0';
    }
    pTask->week[7] = '\0';
    // 127 has all seven day bits set.
    pTask->type = pEntry->weekdays == 127 ? VEXA_SCHED_TYPE_DAILY : VEXA_SCHED_TYPE_WEEKLY;
    pTask->runHour = pEntry->hour;
    pTask->lastWorkHour = pEntry->hour;
    pTask->runMin = pEntry->minute;
    pTask->repeatHour = 0;
    pTask->listable = 1;
    pTask->canEditName = 0;
    pTask->canEditOwner = 0;
    // Only a power-off task is offered for running by hand.
    pTask->canRunFromUI = fOff ? 1 : 0;
    pTask->canRunAppSameTime = 1;
    pTask->canRunTaskSameTime = 1;
    TextFieldSet(pTask->app, sizeof(pTask->app), "VEXA.KVT.TaskScheduler.AutoPower");
    std::snprintf(pTask->appArgs, sizeof(pTask->appArgs), "power%s", fOff ? "off" : "on");
    TextFieldSet(pTask->appName, sizeof(pTask->appName), "#schedule:power_on_off#");
    TextFieldSet(pTask->action, sizeof(pTask->action), fOff ? "#schedule:power_off#" : "#schedule:power_on#");
    pTask->backend = VEXA_SCHED_BACKEND_VEXAAUTOPOWER;
    // Asked last, once the days and the time it is given are filled in.
    return VEXASchedTaskNextTriggerTimeGet(pTask);
}

// The way back from a task to its entry; only the state, week, run hour and run minute are read.
int vexaautopower_psched_from_task(const VEXA_SCHED_TASK *pTask, VEXA_POWER_SCHED *pEntry)
{
    if (!pTask || !pEntry) {
        return -1;
    }
    // Checked before the 8-bit cut: run hour 256 would otherwise become
    // midnight.
    if (pTask->runHour > 23 || pTask->runMin > 59) {
        VLIBC_ERR(VEXA_POWER_ERR_BAD_ARGUMENT);
        return -1;
    }
    *pEntry = VEXA_POWER_SCHED{};
    pEntry->enabled = pTask->state == VEXA_SCHED_STATE_ENABLED ? 1 : 0;
    for (unsigned day = 0; day < 7; ++day) {
        // The days come from the week text whatever the task's type says, so a daily task must
        // have all its days set there.
        if (WeekDayIsOn(pTask->week, day)) {
            pEntry->weekdays = static_cast<uint8_t>(pEntry->weekdays | (1u << day));
        }
    }
    pEntry->hour = static_cast<uint8_t>(pTask->runHour);
    pEntry->minute = static_cast<uint8_t>(pTask->runMin);
    return 0;
}

} // namespace scheduler::internal
