// The paths the queue takes: absolute, inside an indexed volume, and whether
// they lie in a share's recycle bin.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "index_int.h"

namespace {

// The longest absolute path kept, and the working folder read.
constexpr std::size_t kRealPathMax = 4094;
constexpr std::size_t kCwdMax = 4095;

// Files of the store and of other programs that are never indexed.
constexpr std::string_view kNotIndexed[] = {"/@eaDir", "/VEXA@.fileindexdb", "/VEXA@file_index_queue", "/.VEXAPPSDB",
                                            "/.DS_Store"};

constexpr std::string_view kRecycleName = "#recycle";

char *CopyOf(const std::string &text)
{
    char *copy = strdup(text.c_str());
    if (!copy) {
        VLIBC_LOG("Out of memory");
    }
    return copy;
}

} // namespace

char *FindexRealPathGet(const char *szPath)
{
    if (!szPath) {
        return nullptr;
    }
    std::string joined;
    if (szPath[0] == '/') {
        joined.assign(szPath, strnlen(szPath, kRealPathMax));
    } else {
        char cwd[kCwdMax];
        if (!getcwd(cwd, sizeof(cwd))) {
            return nullptr;
        }
        const char *rel = szPath;
        if (std::strncmp(rel, "./", 2) == 0 && std::strlen(rel) > 2) {
            rel += 2;
        }
        joined = std::string(cwd) + "/" + rel;
        if (joined.size() + 1 > kCwdMax) {
            return nullptr;
        }
    }
    // The path need not exist any more (a file deleted or moved away): then
    // the joined text stands for it.
    if (char *resolved = realpath(joined.c_str(), nullptr)) {
        return resolved;
    }
    return CopyOf(joined);
}

int FindexIsIndexablePath(const char *szPath)
{
    if (!szPath) {
        return 0;
    }
    int number = -1;
    std::size_t prefix = 0;
    if (std::sscanf(szPath, "/volume%d/", &number) == 1) {
        prefix = 7;
    } else if (std::sscanf(szPath, "/volumeGluster%d/", &number) == 1) {
        prefix = 14;
    } else {
        return 0;
    }
    const std::size_t len = std::strlen(szPath);
    if (len <= prefix + (number > 9 ? 3 : 2)) {
        return 0;
    }
    const std::string_view path(szPath);
    for (std::string_view part : kNotIndexed) {
        if (path.find(part) != std::string_view::npos) {
            return 0;
        }
    }
    return 1;
}

int FindexIsRecyclePath(const char *szSharePath, const char *szPath)
{
    if (!szSharePath || !szPath || !*szSharePath || !*szPath) {
        return 0;
    }
    std::string_view rest(szPath);
    const std::size_t skip = std::strlen(szSharePath);
    // A path shorter than the share's lies in no folder of it.
    if (rest.size() < skip) {
        return 0;
    }
    rest.remove_prefix(skip);
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    if (rest.substr(0, kRecycleName.size()) != kRecycleName) {
        return 0;
    }
    rest.remove_prefix(kRecycleName.size());
    return rest.empty() || rest.front() == '/' ? 1 : 0;
}
