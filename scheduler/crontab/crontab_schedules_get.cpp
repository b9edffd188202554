// The schedules of many commands read with one read of the crontab, for
// steps that look up a line per backup task.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace {

// The lines are logged under the name of the one-command reader.
constexpr const char *kGet = "VEXAScheduleGet";

bool CommandIsValid(const char *szCommand)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, false);
    VLIBC_CHECK_ARG(CrontabCommandIsOneLine(szCommand), false);
    return true;
}

} // namespace

namespace scheduler {

int SchedulesGet(std::span<const char *const> commands, const std::function<void(size_t, const VEXASCHEDULE &)> &take,
                 std::span<int> results)
{
    VLIBC_CHECK_ARG(take && results.size() >= commands.size(), -1);
    std::vector<std::string_view> keys;
    std::vector<size_t> asked;
    for (size_t i = 0; i < commands.size(); ++i) {
        results[i] = -1;
        // Refused below, in their turn.
        if (!commands[i] || !CrontabCommandIsOneLine(commands[i])) {
            continue;
        }
        keys.push_back(commands[i]);
        asked.push_back(i);
    }
    std::vector<std::string> lines(keys.size());
    std::vector<int> found(keys.size(), 0);
    vlibc::UniqueFile in(std::fopen(kCrontabPath, "re"));
    const int read = in ? FindScheduleLines(in.get(), keys, lines, found) : -1;
    // One record for every line, read from a zero-filled one each time.
    VEXASCHEDULE schedule;
    bool all = true;
    for (size_t i = 0, k = 0; i < commands.size(); ++i) {
        if (k == asked.size() || asked[k] != i) {
            CommandIsValid(commands[i]);
            all = false;
            continue;
        }
        if (found[k] == 1) {
            schedule = {};
            results[i] = CrontabScheduleRead(lines[k], &schedule);
            if (results[i] == 1) {
                take(i, schedule);
            }
        } else if (read < 0) {
            VLIBC_ERR(in ? VEXA_SCHEDULE_ERR_READ : VEXA_SCHEDULE_ERR_OPEN);
            VLIBC_LOG_FN_AS(kGet, "fail to get schedule line from /etc/crontab");
        } else {
            VLIBC_ERR(VEXA_SCHEDULE_ERR_NOT_FOUND);
            results[i] = 0;
        }
        all = all && results[i] >= 0;
        ++k;
    }
    return all ? 0 : -1;
}

} // namespace scheduler
