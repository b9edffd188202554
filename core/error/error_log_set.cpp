// The library's last-error record and the update-log primitives.
#include <cstdio>
#include <unistd.h>

#include "vlibc/error.h"
#include "vlibc/log.h"

namespace {

// One record per process; the system is single-threaded, so no lock.
struct VLIBC_ERROR {
    int code;
    const char *file;
    int line;
};

VLIBC_ERROR gVlibcError = {0, nullptr, 0};

} // namespace

void VLIBCErrorSet(int code, const char *file, int line)
{
    gVlibcError.code = code;
    gVlibcError.file = file;
    gVlibcError.line = line;
}

void VLIBCErrorCodeSet(int code)
{
    VLIBCErrorSet(code, nullptr, 0);
}

int VLIBCErrorCodeGet(void)
{
    return gVlibcError.code;
}

const char *VLIBCErrorFileGet(void)
{
    return gVlibcError.file;
}

int VLIBCErrorLineGet(void)
{
    return gVlibcError.line;
}

int VLIBCErrorLogSet(const char *path, const char *message)
{
    if (!path || !message) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    FILE *fp = std::fopen(path, "a+e");
    if (!fp) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // The message is plain text: fputs never takes a '%' as a conversion.
    if (std::fputs(message, fp) < 0 || std::fputc('\n', fp) == EOF) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        std::fclose(fp);
        return -1;
    }
    // Each line reaches the disk before the caller goes on: the log must
    // survive a power loss in the middle of an update.
    const bool flushed = std::fflush(fp) == 0 && fsync(fileno(fp)) == 0;
    const bool closed = std::fclose(fp) == 0;
    if (!flushed || !closed) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}

int VLIBCErrorLogReset(const char *path)
{
    if (!path) {
        return 0;
    }
    FILE *fp = std::fopen(path, "we");
    if (!fp) {
        return 0;
    }
    std::fflush(fp);
    fsync(fileno(fp));
    return std::fclose(fp);
}
