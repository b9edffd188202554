#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sched_int.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace migration::internal {

namespace {

constexpr std::string_view kBlanks = " \t";
// The scheduler's working copy of its task file, the one it reads: one
// section per task, headed by the task's id.
constexpr const char *kStoredTasks = "/tmp/scheduled_tasks";
// Tasks made, saved or loaded at a time (some 4.5 MB of records): each run
// reads or writes the whole task file once.
constexpr size_t kTaskRun = 128;

// What follows the five time fields and the user of a job line, without
// the line break and the blanks at either end; empty for anything else.
std::string_view JobCommand(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    size_t at = line.find_first_not_of(kBlanks);
    if (at == std::string_view::npos || line[at] == '#' || line[at] == ';') {
        return {};
    }
    for (int field = 0; field < 6; ++field) {
        at = line.find_first_of(kBlanks, at);
        at = at == std::string_view::npos ? at : line.find_first_not_of(kBlanks, at);
        if (at == std::string_view::npos) {
            return {};
        }
    }
    std::string_view command = line.substr(at);
    return command.substr(0, command.find_last_not_of(kBlanks) + 1);
}

} // namespace

int CrontabCommandsHolding(const char *szText, std::vector<std::string> &commands)
{
    commands.clear();
    vlibc::UniqueFile in(std::fopen("/etc/crontab", "re"));
    if (!in) {
        return errno == ENOENT ? 0 : -1;
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(buf.ptr(), &cap, in.get())) > 0) {
        const std::string_view command = JobCommand(std::string_view(buf.get(), static_cast<size_t>(n)));
        if (!command.empty() && command.find(szText) != std::string_view::npos) {
            commands.emplace_back(command);
        }
    }
    return std::ferror(in.get()) ? -1 : 0;
}

std::string WeekText(int mask)
{
    std::string week;
    for (int day = 0; day < 7; ++day) {
        week += (mask & (1 << day)) ? '1' : '0';
    }
    return week;
}

int32_t TaskIdOfText(const std::string &text)
{
    char *end = nullptr;
    const long id = std::strtol(text.c_str(), &end, 10);
    return *end || id <= 0 || id > INT32_MAX ? -1 : static_cast<int32_t>(id);
}

void ForEachStoredTask(const std::function<void(int32_t id, const VEXA_SCHED_TASK &task)> &fn)
{
    vlibc::OwnedList sections(VLIBCSzListAlloc(1024));
    if (!sections || VLIBCFileIsRegFile(kStoredTasks) != 1 || VLIBCFileEnumSection(kStoredTasks, sections.ptr()) <= 0) {
        return;
    }
    std::vector<int32_t> ids;
    for (int i = 0; i < sections->count; ++i) {
        const int32_t id = TaskIdOfText(VLIBCSzListGet(sections.get(), i));
        if (id > 0) {
            ids.push_back(id);
        }
    }
    if (ids.empty()) {
        return;
    }
    // A run of tasks loaded with one read of the task file: fn reads what
    // it needs and stores nothing.
    const OwnedTask given(VEXASchedTaskAlloc());
    const std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> records = TaskRunRecords(ids.size());
    if (!given || records.empty()) {
        return;
    }
    for (size_t start = 0; start < ids.size(); start += records.size()) {
        const size_t count = std::min(records.size(), ids.size() - start);
        std::vector<int> results;
        const std::vector<VEXA_SCHED_TASK *> into =
            LoadTaskRun(std::span<const int32_t>(ids).subspan(start, count), *given.get(), records, results);
        for (size_t k = 0; k < count; ++k) {
            if (results[k] == 0) {
                fn(ids[start + k], *into[k]);
            }
        }
    }
}

std::vector<VEXA_SCHED_TASK *> LoadTaskRun(std::span<const int32_t> ids, const VEXA_SCHED_TASK &defaults,
                                           const std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> &records,
                                           std::vector<int> &results)
{
    std::vector<VEXA_SCHED_TASK *> into;
    for (size_t k = 0; k < ids.size(); ++k) {
        scheduler::CopyTask(records[k].get(), defaults);
        into.push_back(records[k].get());
    }
    results.assign(ids.size(), -1);
    scheduler::LoadTasks(ids, into, results);
    return into;
}

std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> TaskRunRecords(size_t tasks)
{
    std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> records;
    for (size_t k = 0; k < std::min(tasks, kTaskRun); ++k) {
        records.emplace_back(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))));
        if (!records.back()) {
            records.clear();
            break;
        }
    }
    return records;
}

} // namespace migration::internal
