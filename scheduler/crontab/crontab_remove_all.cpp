/*
 * Copies the crontab line by line into a rewrite, leaving out each line whose command field equals
 * the command. The copy is committed only when the whole file was read without error and at least
 * one line was left out. Crond is not signalled here.
 */
#include <cstdio>
#include <string_view>

#include "crontab_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace scheduler::internal {

int CrontabRemoveAll(const char *szCommand)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, -1);
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenExisting(kCrontabPath, in, VLIBC_HERE) != 0) {
        return -1;
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t n;
    int removed = 0;
    while ((n = getline(buf.ptr(), &cap, in.get())) > 0) {
        const std::string_view line(buf.get(), static_cast<size_t>(n));
        // The search goes on after a match, unlike the one in CrontabCopyEdit.
        if (CrontabLineIsFor(line, szCommand)) {
            ++removed;
            continue;
        }
        if (std::fwrite(line.data(), 1, line.size(), rewrite.Out()) != line.size()) {
            VLIBC_ERR(VEXA_SCHEDULE_ERR_WRITE);
            return -1;
        }
    }
    if (std::ferror(in.get())) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_READ);
        return -1;
    }
    if (removed == 0) {
        rewrite.Abandon();
        return 0;
    }
    return rewrite.Commit(VLIBC_HERE);
}

} // namespace scheduler::internal
