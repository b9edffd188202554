// The library's last-error record and the update-log primitives.
#include <cstdio>
#include <unistd.h>

#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// One record per process; the system is single-threaded, so no lock.
struct VLIBC_ERROR {
    int code;
    const char *file;
    int line;
};

VLIBC_ERROR gError = {0, nullptr, 0};

} // namespace

void VLIBCErrorSet(int code, const char *file, int line)
{
    gError.code = code;
    gError.file = file;
    gError.line = line;
}

void VLIBCErrorCodeSet(int code)
{
    VLIBCErrorSet(code, nullptr, 0);
}

int VLIBCErrorCodeGet(void)
{
    return gError.code;
}

const char *VLIBCErrorFileGet(void)
{
    return gError.file;
}

int VLIBCErrorLineGet(void)
{
    return gError.line;
}

int VLIBCErrorLogSet(const char *path, const char *message)
{
    if (!path || !message) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::UniqueFile fp(std::fopen(path, "a+e"));
    if (!fp) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // The message is plain text: fputs never takes a '%' as a conversion.
    if (std::fputs(message, fp.get()) < 0 || std::fputc('\n', fp.get()) == EOF) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    // Each line reaches the disk before the caller goes on: the log must
    // survive a power loss in the middle of an update.
    const bool flushed = std::fflush(fp.get()) == 0 && fsync(fileno(fp.get())) == 0;
    const bool closed = fp.CloseChecked() == 0;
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
    vlibc::UniqueFile fp(std::fopen(path, "we"));
    if (!fp) {
        return 0;
    }
    std::fflush(fp.get());
    fsync(fileno(fp.get()));
    return fp.CloseChecked();
}
