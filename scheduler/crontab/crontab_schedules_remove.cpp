// The lines of many commands removed from the crontab in one rewrite, with
// one signal to crond, for steps that move a line per backup task.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace scheduler::internal;

namespace {

bool CommandIsValid(const char *szCommand)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, false);
    VLIBC_CHECK_ARG(CrontabCommandIsOneLine(szCommand), false);
    return true;
}

void LogRemoveFailed()
{
    // The line of the common writer that the one-command removal logs.
    VLIBC_LOG_TEXT("%s (%d) Failed to remove line in crontab (0x%x)", "crontab_update_crontab", __LINE__,
                   static_cast<unsigned>(VLIBCErrorCodeGet()));
}

} // namespace

namespace scheduler {

int SchedulesRemove(std::span<const char *const> commands, std::span<int> results)
{
    return ScheduleLinesRemove(commands, results, true);
}

namespace internal {

int ScheduleLinesRemove(std::span<const char *const> commands, std::span<int> results, bool hup)
{
    VLIBC_CHECK_ARG(results.size() >= commands.size(), -1);
    // How many lines each command takes: one per time it is named.
    std::unordered_map<std::string, int> toRemove;
    bool all = true;
    for (size_t i = 0; i < commands.size(); ++i) {
        results[i] = -1;
        if (!CommandIsValid(commands[i])) {
            all = false;
            continue;
        }
        const std::string_view key = scheduler::ScheduleCommandKey(commands[i]);
        if (!key.empty()) {
            ++toRemove[std::string(key)];
        }
    }
    if (!all && toRemove.empty() &&
        std::none_of(commands.begin(), commands.end(), [](const char *c) { return c && CrontabCommandIsOneLine(c); })) {
        // Every command refused: the file is not touched.
        return -1;
    }
    auto failAll = [&]() {
        LogRemoveFailed();
        for (size_t i = 0; i < commands.size(); ++i) {
            results[i] = -1;
        }
        return -1;
    };
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenExisting(kCrontabPath, in, VLIBC_HERE) != 0) {
        return failAll();
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    int removed = 0;
    while ((n = getline(buf.ptr(), &cap, in.get())) > 0) {
        const std::string_view line(buf.get(), static_cast<size_t>(n));
        const std::string_view field = CrontabLineCommand(line);
        if (!field.empty()) {
            const auto it = toRemove.find(std::string(field));
            if (it != toRemove.end() && it->second > 0) {
                --it->second;
                ++removed;
                continue;
            }
        }
        if (std::fwrite(line.data(), 1, line.size(), rewrite.Out()) != line.size()) {
            VLIBC_ERR(VEXA_SCHEDULE_ERR_WRITE);
            return failAll();
        }
    }
    if (std::ferror(in.get())) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_READ);
        return failAll();
    }
    if (removed == 0) {
        // Nothing to remove: the file stays as it is.
        rewrite.Abandon();
    } else if (rewrite.Commit(VLIBC_HERE) != 0) {
        return failAll();
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        results[i] = commands[i] && CrontabCommandIsOneLine(commands[i]) ? 0 : -1;
    }
    // crond ignores a crontab that others may write to.
    chmod(kCrontabPath, 0644);
    if (hup && CrondHup() != 0) {
        VLIBC_LOG("Failed to hup cornd");
    }
    return all ? 0 : -1;
}

} // namespace internal

} // namespace scheduler
