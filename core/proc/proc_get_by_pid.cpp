// A process's name, state, parent and ids from the kernel's status file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

namespace {

// The line that carries the label. Kernels add lines between these (this
// kernel has "Umask:" second), so the label finds it, not the position.
const char *FindLabel(const VLIBC_SZ_LIST *lines, std::string_view label)
{
    for (int i = 0; i < lines->count; ++i) {
        const char *line = VLIBCSzListGet(lines, i);
        if (line && std::string_view(line).substr(0, label.size()) == label) {
            return line;
        }
    }
    return nullptr;
}

// Reads the labelled line with the format. A line that is there but does
// not read is logged with its text; a missing one only fails.
__attribute__((format(scanf, 5, 6))) bool ParseLabelled(const VLIBC_SZ_LIST *lines, std::string_view label,
                                                        const char *what, int count, const char *format, ...)
{
    const char *line = FindLabel(lines, label);
    if (!line) {
        VLIBC_ERR(VLIBC_ERR_SIGNAL);
        return false;
    }
    va_list ap;
    va_start(ap, format);
    const int got = std::vsscanf(line, format, ap);
    va_end(ap);
    if (got != count) {
        VLIBC_ERR(VLIBC_ERR_SIGNAL);
        const std::string text(line, std::strcspn(line, "\n"));
        VLIBC_LOG("Fail to parse %s from %s" VLIBC_ERR_SUFFIX, what, text.c_str(), VLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

} // namespace

void VLIBCProcInfoFree(VLIBC_PROC_INFO *pInfo)
{
    std::free(pInfo);
}

int VLIBCProcGetByPid(int pid, VLIBC_PROC_INFO **ppInfo)
{
    VLIBC_CHECK_ARG(0 < pid, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppInfo, -1);

    vlibc::Owned<VLIBC_PROC_INFO, VLIBCProcInfoFree> info(
        static_cast<VLIBC_PROC_INFO *>(std::calloc(1, sizeof(VLIBC_PROC_INFO))));
    if (!info) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    info->pid = pid;

    vlibc::OwnedList lines(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!lines) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    if (VLIBCFileReadLines(path.c_str(), lines.ptr()) < 0) {
        return -1;
    }

    char name[256] = "";
    if (!ParseLabelled(lines.get(), "Name:", "Name", 1, "Name:\t%255s", name) ||
        !ParseLabelled(lines.get(), "State:", "State", 1, "State:\t%c", &info->state) ||
        !ParseLabelled(lines.get(), "PPid:", "PPid", 1, "PPid:\t%d", &info->ppid) ||
        !ParseLabelled(lines.get(), "Uid:", "Uid", 2, "Uid:\t%d\t%d\t%*d\t%*d", &info->uid, &info->euid) ||
        !ParseLabelled(lines.get(), "Gid:", "Gid", 2, "Gid:\t%d\t%d\t%*d\t%*d", &info->gid, &info->egid)) {
        return -1;
    }

    std::snprintf(info->name, sizeof(info->name), "%.15s", name);
    *ppInfo = info.release();
    return 0;
}
