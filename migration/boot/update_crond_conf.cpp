// Jobs of older releases taken out of the system crontab: the database
// vacuum and the removal of the old HTML logs.
#include <regex.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "step/step_int.h"
#include "vexa/migration.h"

using namespace migration::internal;

namespace {

constexpr const char *kCrontab = "/etc/crontab";

// Drops the lines of the crontab that match the basic regular expression,
// as "grep -v" would. The crontab is filtered in place through the one
// rewrite: a crontab that cannot be read is left as it is, never replaced
// by an empty one. EditFileText's result.
int DropMatchingLines(const char *szPattern)
{
    regex_t re;
    if (regcomp(&re, szPattern, REG_NOSUB) != 0) {
        errno = EINVAL;
        return -1;
    }
    const int result = EditFileText(kCrontab, [&re](std::string &text) {
        // In room made once: a crontab of many tasks has a line for each.
        std::string kept, line;
        kept.reserve(text.size());
        bool dropped = false;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            const size_t next = end == std::string::npos ? text.size() : end + 1;
            line.assign(text, start, (end == std::string::npos ? text.size() : end) - start);
            if (regexec(&re, line.c_str(), 0, nullptr, 0) == 0) {
                dropped = true;
            } else {
                kept.append(text, start, next - start);
            }
            start = next;
        }
        if (dropped) {
            text.swap(kept);
        }
        return dropped;
    });
    regfree(&re);
    return result;
}

} // namespace

int UpdateCrondConf(void)
{
    // A missing crontab has nothing to filter.
    if (DropMatchingLines("vacuumdb") < 0 && errno != ENOENT) {
        MIGRATION_LOG("Failed to remove vacuumdb from crontab.");
    }
    const int html = DropMatchingLines("/bin/rm -f /var/log/\\*.html");
    if (html == -1 && errno != ENOENT) {
        MIGRATION_LOG("Failed to remove \"rm -f /var/log/\\*.html\" from crontab.");
    } else if (html == -2) {
        MIGRATION_LOG("Failed to remove \"rm -f /var/log/*.html\" from crontab.");
    }
    MIGRATION_LOG("%s", __func__);
    return 0;
}
