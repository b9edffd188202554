// The task lines of "/etc/crontab": one per enabled ordinary task, through
// which crond starts the task runner with the task's id.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends_int.h"
#include "crontab/crontab_int.h"
#include "task/task_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace scheduler::internal {

namespace {

// The hours of a repeated task: the run hour, then every repeat hour later
// up to the larger of run hour and last work hour. Only hours of a day are
// listed, so the list ends and stays within its 127 characters.
std::string HourList(const VEXA_SCHED_TASK &task)
{
    const uint64_t last = std::min<uint64_t>(std::max(task.runHour, task.lastWorkHour), 23);
    std::string list;
    for (uint64_t hour = task.runHour; hour <= last; hour += task.repeatHour) {
        const std::string item = (list.empty() ? "" : ",") + std::to_string(hour);
        if (list.size() + item.size() > 127) {
            break;
        }
        list += item;
    }
    return list.empty() ? std::to_string(task.runHour) : list;
}

std::string Weekdays(const VEXA_SCHED_TASK &task)
{
    std::string days;
    for (unsigned day = 0; day < 7; ++day) {
        if (WeekDayIsOn(task.week, day)) {
            days += (days.empty() ? "" : ",") + std::to_string(day);
        }
    }
    return days;
}

} // namespace

std::string TaskCrontabLine(const VEXA_SCHED_TASK &task)
{
    // Made by appending: the crontab is made of a line for each task.
    std::string line;
    line.reserve(96);
    const auto number = [&line](auto value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
        line.append(digits, static_cast<size_t>(end - digits));
    };
    number(task.runMin);
    line += '\t';
    if (task.repeatHour != 0) {
        line += HourList(task);
    } else {
        number(task.runHour);
    }
    line += '\t';
    switch (task.type) {
    case VEXA_SCHED_TYPE_ONCE:
    case VEXA_SCHED_TYPE_YEARLY:
        number(task.startDay);
        line += '\t';
        number(task.startMonth);
        line += "\t*\t";
        break;
    case VEXA_SCHED_TYPE_WEEKLY: {
        // A week that names no day never runs: an empty field would make
        // the line one that crond refuses.
        const std::string days = Weekdays(task);
        if (days.empty()) {
            return {};
        }
        line += "*\t*\t";
        line += days;
        line += '\t';
        break;
    }
    case VEXA_SCHED_TYPE_MONTHLY:
        number(task.startDay);
        line += "\t*\t*\t";
        break;
    default:
        line += "*\t*\t*\t";
        break;
    }
    line += "root\t";
    line += kTaskRunner;
    line += " --run id=";
    number(static_cast<long>(task.id));
    return line;
}

int TaskCrontabLinesWrite(const std::vector<std::string> &lines)
{
    vlibc::UniqueFile in(std::fopen(kCrontabPath, "re"));
    if (!in) {
        return -1;
    }
    vlibc::Rewrite rewrite;
    if (rewrite.Begin(kCrontabPath, in.get(), VLIBC_HERE) != 0) {
        return -1;
    }
    FILE *out = rewrite.Out();
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    bool endsWithBreak = true;
    // Every line that names the task runner is the scheduler's own and is
    // written afresh below; all others stay, in their order.
    while ((n = getline(buf.ptr(), &cap, in.get())) > 0) {
        const std::string_view text(buf.get(), static_cast<size_t>(n));
        if (text.find(kTaskRunner) != std::string_view::npos) {
            continue;
        }
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
            VLIBC_ERR(VLIBC_ERR_WRITE);
            return -1;
        }
        endsWithBreak = text.back() == '\n';
    }
    if (std::ferror(in.get())) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (!endsWithBreak && std::fputc('\n', out) == EOF) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    for (const std::string &line : lines) {
        if (std::fprintf(out, "%s\n", line.c_str()) < 0) {
            VLIBC_ERR(VLIBC_ERR_WRITE);
            return -1;
        }
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    // Through the pid file's own check: a pid file holding 0 or -1 must not
    // make the signal go to a whole group of processes.
    if (CrondHup() != 0) {
        VLIBC_LOG("Failed to hup crond.");
    }
    return 0;
}

int vexaschedule_crontab_write(const VEXA_SCHED_TASK *pTaskList)
{
    std::vector<std::string> lines;
    for (const VEXA_SCHED_TASK *task = pTaskList; task; task = task->next) {
        if (task->state != VEXA_SCHED_STATE_ENABLED) {
            continue;
        }
        std::string line = TaskCrontabLine(*task);
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return TaskCrontabLinesWrite(lines);
}

int TaskImageCrontabSync(const TaskFileImage &image)
{
    // One record read section after section, as the listing reads each
    // into a record of its own: only the id and the line are kept.
    vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(
        static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))));
    if (!task) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("get task list failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    std::vector<std::pair<int32_t, std::string>> entries;
    image.ForEach([&](const std::string &, const TaskRowTexts &rows) {
        TaskClear(task.get());
        if (TaskFromSection(rows, task.get())) {
            entries.emplace_back(task->id, task->state == VEXA_SCHED_STATE_ENABLED ? TaskCrontabLine(*task.get())
                                                                                   : std::string());
        }
        return true;
    });
    // The listing holds the tasks newest section first, and the sort by id
    // keeps that order among equal ids.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (auto &entry : entries) {
        if (!entry.second.empty()) {
            lines.push_back(std::move(entry.second));
        }
    }
    if (TaskCrontabLinesWrite(lines) != 0) {
        VLIBC_LOG("sync task list failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int vexaschedule_sync()
{
    // From the stored tasks, as every write starts: a working copy gone
    // missing is made again from the permanent file first, so that the
    // sync never takes the lines of stored tasks out of the crontab.
    VEXA_SCHED_TASK *list = nullptr;
    if (TaskWorkCopyRestore() != 0 || vexaschedule_list(&list, nullptr) < 0) {
        VLIBC_LOG("get task list failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    int ret = 0;
    if (VEXASchedTaskListSort(&list, "id", 1) != 0) {
        VLIBC_LOG("failed to sort task list. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        ret = -1;
    } else if (vexaschedule_crontab_write(list) != 0) {
        VLIBC_LOG("sync task list failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        ret = -1;
    }
    VEXASchedTaskListFree(&list);
    return ret;
}

} // namespace scheduler::internal
