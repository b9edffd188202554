// The next run of a task as the interface shows it, from the task's type,
// start date, hours and week string and the current local time.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "task_int.h"
#include "vexa/sched_date.h"
#include "vexa/sched_task.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace {

// Where the computation goes on: a run later today, the next run day, or
// the date is already known.
enum class Step { Today, NextDay, Known };

// The first run of today strictly after now: the run hour, then every
// repeat hour later up to the larger of run hour and last work hour, at
// most 32 runs. The hours are counted wide so that a stored hour near the
// top of its range cannot wrap around and loop.
bool RunLaterToday(const VEXA_SCHED_TASK &task, const VEXA_SCHED_DATE &now, VEXA_SCHED_DATE *pNext)
{
    const uint64_t nowTime = uint64_t{now.hour} * 100 + now.minute;
    const uint64_t lastHour = std::max(task.runHour, task.lastWorkHour);
    uint64_t hour = task.runHour;
    for (int runs = 0; runs < 32 && hour <= lastHour; ++runs) {
        if (hour * 100 + task.runMin > nowTime) {
            *pNext = now;
            pNext->hour = static_cast<uint32_t>(hour);
            pNext->minute = task.runMin;
            return true;
        }
        if (task.repeatHour == 0) {
            break;
        }
        hour += task.repeatHour;
    }
    return false;
}

// Whether a task that runs on its start date (once) or on its start day
// (monthly, yearly) may still run today, or is known to run at its start.
Step FirstStep(const VEXA_SCHED_TASK &task, const VEXA_SCHED_DATE &now, const VEXA_SCHED_DATE &start)
{
    switch (task.type) {
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_MONTHLY:
    case VEXA_SCHED_TYPE_YEARLY: {
        const int order = VEXASchedDateCompare(&start, &now);
        if (order > 0) {
            return Step::Known;
        }
        if (order == 0) {
            return Step::Today;
        }
        if (task.type == VEXA_SCHED_TYPE_MONTHLY) {
            return start.day == now.day ? Step::Today : Step::NextDay;
        }
        if (task.type == VEXA_SCHED_TYPE_YEARLY) {
            return start.month == now.month && start.day == now.day ? Step::Today : Step::NextDay;
        }
        return Step::NextDay;
    }
    case VEXA_SCHED_TYPE_WEEKLY:
        return WeekDayIsOn(task.week, now.weekday) ? Step::Today : Step::NextDay;
    default:
        return Step::Today;
    }
}

// The next run day after today, before normalising.
void NextRunDay(const VEXA_SCHED_TASK &task, const VEXA_SCHED_DATE &start, VEXA_SCHED_DATE *pNext)
{
    switch (task.type) {
    case VEXA_SCHED_TYPE_WEEKLY: {
        // Eight days on when the week string names no day at all.
        uint32_t days = 1;
        while (days <= 7 && !WeekDayIsOn(task.week, (pNext->weekday + days) % 7)) {
            ++days;
        }
        pNext->day += days;
        break;
    }
    case VEXA_SCHED_TYPE_MONTHLY:
        if (start.day <= pNext->day) {
            pNext->month += 1;
        }
        pNext->day = start.day;
        break;
    case VEXA_SCHED_TYPE_YEARLY:
        if (!(start.month > pNext->month || (start.month == pNext->month && start.day > pNext->day))) {
            pNext->year += 1;
        }
        pNext->month = start.month;
        pNext->day = start.day;
        break;
    default:
        pNext->day += 1;
        break;
    }
}

int Failed(const VEXA_SCHED_TASK &task)
{
    VLIBC_LOG("get trigger date failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(task.id), VLIBC_ERR_ARGS);
    return -1;
}

} // namespace

int VEXASchedTaskNextTriggerTimeGet(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);

    VEXA_SCHED_DATE now{};
    if (VEXASchedDateNow(&now) != 0) {
        VLIBC_LOG("get date failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return Failed(*pTask);
    }
    VEXA_SCHED_DATE start{};
    start.year = pTask->startYear;
    start.month = pTask->startMonth;
    start.day = pTask->startDay;

    VEXA_SCHED_DATE next{};
    Step step = FirstStep(*pTask, now, start);
    if (step == Step::Known) {
        // The start date as stored, not normalised.
        next = start;
        next.hour = pTask->runHour;
        next.minute = pTask->runMin;
    }
    if (step == Step::Today) {
        step = RunLaterToday(*pTask, now, &next) ? Step::Known : Step::NextDay;
    }
    if (step == Step::NextDay) {
        if (pTask->type == VEXA_SCHED_TYPE_ONCE) {
            TextFieldSet(pTask->nextTriggerTime, sizeof(pTask->nextTriggerTime), "N/A");
            return 0;
        }
        next = now;
        NextRunDay(*pTask, start, &next);
        if (VEXASchedDateNormalize(&next) != 0) {
            VLIBC_LOG("date normalization failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return Failed(*pTask);
        }
        next.hour = pTask->runHour;
        next.minute = pTask->runMin;
    }
    // "%04u-%02u-%02u %02u:%02u", put together by hand: every load of a
    // task computes it.
    char text[64];
    char *at = text;
    const struct {
        unsigned value;
        size_t width;
        char after;
    } parts[] = {
        {next.year, 4, '-'}, {next.month, 2, '-'}, {next.day, 2, ' '}, {next.hour, 2, ':'}, {next.minute, 2, 0}};
    for (const auto &part : parts) {
        char digits[16];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), part.value);
        const size_t n = static_cast<size_t>(end - digits);
        for (size_t pad = n; pad < part.width; ++pad) {
            *at++ = '0';
        }
        std::memcpy(at, digits, n);
        at += n;
        if (part.after) {
            *at++ = part.after;
        }
    }
    *at = '\0';
    TextFieldSet(pTask->nextTriggerTime, sizeof(pTask->nextTriggerTime), text);
    return 0;
}
