// What the fuzz targets share: the input written to a file in a scratch
// folder of the target's own, made once per process and removed when it
// ends, never at one of the appliance's fixed paths nor in this machine's
// /tmp: it lies in $TMPDIR when that is set, else in the working folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vlibc/owner.h"

namespace fuzz {

inline const std::string &ScratchDir()
{
    static const vlibc::ScratchDir dir = [] {
        const char *base = std::getenv("TMPDIR");
        vlibc::ScratchDir made(std::string(base && *base ? base : ".") + "/vexafuzz.XXXXXX");
        if (!made.Ok()) {
            std::abort();
        }
        return made;
    }();
    return dir.Path();
}

// Writes the input to the named file of the scratch folder, replacing it:
// the file's path.
inline std::string InputFile(const uint8_t *data, size_t size, const char *name = "input")
{
    const std::string path = ScratchDir() + "/" + name;
    const vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd) {
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd.get(), data + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    return path;
}

} // namespace fuzz
