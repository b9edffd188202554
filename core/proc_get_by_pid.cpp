// A process's name, state, parent and ids from the kernel's status file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "proc_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace {

struct FileCloser {
    void operator()(FILE *fp) const { std::fclose(fp); }
};

struct InfoFree {
    void operator()(VLIBC_PROC_INFO *p) const { VLIBCProcInfoFree(p); }
};

bool ReadLines(const char *path, std::vector<std::string> *lines)
{
    std::unique_ptr<FILE, FileCloser> fp(std::fopen(path, "re"));
    if (!fp) {
        return false;
    }
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&buf, &cap, fp.get())) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines->push_back(std::move(line));
    }
    std::free(buf);
    return true;
}

// The line that carries the label. Kernels add lines between these (this
// kernel has "Umask:" second), so the label finds it, not the position.
const std::string *FindLabel(const std::vector<std::string> &lines, std::string_view label)
{
    for (const std::string &line : lines) {
        if (std::string_view(line).substr(0, label.size()) == label) {
            return &line;
        }
    }
    return nullptr;
}

// Reads the labelled line with the format. A line that is there but does
// not read is logged with its text; a missing one only fails.
__attribute__((format(scanf, 5, 6)))
bool ParseLabelled(const std::vector<std::string> &lines, std::string_view label, const char *what, int count,
                   const char *format, ...)
{
    const std::string *line = FindLabel(lines, label);
    if (!line) {
        VLIBC_ERR(kVlibcErrSignal);
        return false;
    }
    va_list ap;
    va_start(ap, format);
    const int got = std::vsscanf(line->c_str(), format, ap);
    va_end(ap);
    if (got != count) {
        VLIBC_ERR(kVlibcErrSignal);
        VLIBC_LOG("Fail to parse %s from %s" VLIBC_ERR_SUFFIX, what, line->c_str(), VLIBC_ERR_ARGS);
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

    std::unique_ptr<VLIBC_PROC_INFO, InfoFree> info(
        static_cast<VLIBC_PROC_INFO *>(std::calloc(1, sizeof(VLIBC_PROC_INFO))));
    if (!info) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    info->pid = pid;

    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::vector<std::string> lines;
    if (!ReadLines(path.c_str(), &lines)) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }

    char name[256] = "";
    if (!ParseLabelled(lines, "Name:", "Name", 1, "Name:\t%255s", name) ||
        !ParseLabelled(lines, "State:", "State", 1, "State:\t%c", &info->state) ||
        !ParseLabelled(lines, "PPid:", "PPid", 1, "PPid:\t%d", &info->ppid) ||
        !ParseLabelled(lines, "Uid:", "Uid", 2, "Uid:\t%d\t%d\t%*d\t%*d", &info->uid, &info->euid) ||
        !ParseLabelled(lines, "Gid:", "Gid", 2, "Gid:\t%d\t%d\t%*d\t%*d", &info->gid, &info->egid)) {
        return -1;
    }

    std::snprintf(info->name, sizeof(info->name), "%.15s", name);
    *ppInfo = info.release();
    return 0;
}
