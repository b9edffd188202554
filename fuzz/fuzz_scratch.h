// What the fuzz targets share: the input written to a file in a scratch
// folder of the target's own, made once per process and never at one of the
// appliance's fixed paths.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

inline const std::string &ScratchDir()
{
    static const std::string dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vexafuzz.XXXXXX";
        if (!mkdtemp(templ.data())) {
            std::abort();
        }
        return templ;
    }();
    return dir;
}

// Writes the input to the named file of the scratch folder, replacing it:
// the file's path.
inline std::string InputFile(const uint8_t *data, size_t size, const char *name = "input")
{
    const std::string path = ScratchDir() + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return path;
}

} // namespace fuzz
