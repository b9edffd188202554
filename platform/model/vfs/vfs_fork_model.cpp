// The forks of the simulated appliance's hfsplus volumes, on a kernel without
// hfsplus (include/platform/vfs.h).
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "model_int.h"
#include "vlibc/owner.h"

namespace {

// The model of the forks of the simulated appliance's hfsplus volumes.
constexpr char kForkModelDir[] = "/sys/fs/hfsplus/rsrc";

// Makes the folders of the model path below the model folder, and the
// empty fork, as every file of an hfsplus volume has one.
bool MakeModelFork(const std::string &fork)
{
    for (std::size_t slash = fork.find('/', sizeof(kForkModelDir)); slash != std::string::npos;
         slash = fork.find('/', slash + 1)) {
        if (mkdir(fork.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    const vlibc::UniqueFd fd(open(fork.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    return static_cast<bool>(fd);
}

} // namespace

namespace platform::internal {

int ForkModelPath(const char *path, std::size_t cbFork, std::string &fork)
{
    struct stat st;
    if (path[0] == '/' && stat(kForkModelDir, &st) == 0 && S_ISDIR(st.st_mode) && stat(path, &st) == 0 &&
        !S_ISDIR(st.st_mode)) {
        fork = std::string(kForkModelDir) + path;
        if (fork.size() < cbFork && !MakeModelFork(fork)) {
            return -1;
        }
    }
    return 0;
}

} // namespace platform::internal
