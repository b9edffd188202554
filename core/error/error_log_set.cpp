// The library's last-error record and the update-log primitives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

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
    // A line is in the log whole or not at all: a line the disk had no room
    // for is cut off again, and a log this call made is taken away, so that a
    // full disk leaves neither a partial line nor an empty log.
    bool made = false;
    vlibc::UniqueFd fd(open(path, O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd && errno == ENOENT) {
        fd = vlibc::UniqueFd(open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        made = static_cast<bool>(fd);
    }
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // The message is plain text, written as it stands. Each line reaches the
    // disk before the caller goes on: the log must survive a power loss in
    // the middle of an update. A log this call made is on the disk with its
    // folder, else its lines would go with the name.
    const std::string line = std::string(message) + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd.get(), line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (done < line.size() || (made ? vlibc::LastingNewFile(fd.get(), path) : fsync(fd.get())) != 0) {
        if (made) {
            unlink(path);
        } else if (ftruncate(fd.get(), st.st_size) != 0) {
            VLIBC_LOG("ftruncate %s failed (%m)", path);
        }
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (close(fd.release()) != 0) {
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
    const bool existed = access(path, F_OK) == 0;
    vlibc::UniqueFile fp(std::fopen(path, "we"));
    if (!fp) {
        return 0;
    }
    // Emptied or made: either lasts, a made one with its folder.
    std::fflush(fp.get());
    if (existed) {
        fsync(fileno(fp.get()));
    } else {
        vlibc::LastingNewFile(fileno(fp.get()), path);
    }
    return fp.CloseChecked();
}
