// Small helpers of the file-family tests: files with a given owner and mode,
// the temporary files a rewrite may leave, and a folder on a file system of
// its own (read-only or full) inside the simulated appliance.
#pragma once

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"

namespace filetest {

using vexasim::Appliance;

inline void Write(const std::string &path, const std::string &content, mode_t mode = 0644)
{
    Appliance::WriteFile(path, content, mode);
}

inline std::string Read(const std::string &path)
{
    return Appliance::ReadFile(path);
}

// Entries of `dir` that look like a rewrite's temporary file: a name followed
// by "." and six characters of mkstemp.
inline std::vector<std::string> TempFilesIn(const std::string &dir)
{
    std::vector<std::string> found;
    static const std::regex kTemp(R"(.+\.[A-Za-z0-9]{6})");
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (std::regex_match(e->d_name, kTemp)) {
                found.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return found;
}

inline struct stat StatOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st;
}

// A tmpfs of `bytes` mounted on `dir` (in the appliance's own mount space).
inline void MountTmpfs(const std::string &dir, size_t bytes)
{
    Appliance::MakeDirs(dir);
    std::string opts = "size=" + std::to_string(bytes);
    ASSERT_EQ(0, mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str())) << strerror(errno);
}

inline void RemountReadOnly(const std::string &dir)
{
    ASSERT_EQ(0, mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) << strerror(errno);
}

// Fills the file system of `dir` to the last byte.
inline void FillUp(const std::string &dir)
{
    std::string path = dir + "/filler";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::string block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), f) == block.size() && fflush(f) == 0) {
    }
    clearerr(f);
    while (fwrite("f", 1, 1, f) == 1 && fflush(f) == 0) {
    }
    fclose(f);
}

// A string hash made from pairs, freed at the end of the scope.
struct HashGuard {
    VLIBC_SZ_HASH *hash = VLIBCSzHashAlloc(0);
    HashGuard(std::initializer_list<std::pair<const char *, const char *>> pairs = {})
    {
        for (const auto &[k, v] : pairs) {
            VLIBCSzHashSetValue(&hash, k, v);
        }
    }
    ~HashGuard() { VLIBCSzHashFree(hash); }
    HashGuard(const HashGuard &) = delete;
    HashGuard &operator=(const HashGuard &) = delete;
    std::map<std::string, std::string> Pairs() const
    {
        std::map<std::string, std::string> pairs;
        VLIBC_SZ_LIST *keys = VLIBCSzListAlloc(0);
        VLIBCSzHashEnumKey(hash, &keys);
        for (int i = 0; i < keys->count; ++i) {
            const char *k = VLIBCSzListGet(keys, i);
            pairs[k] = VLIBCSzHashGetValue(hash, k);
        }
        VLIBCSzListFree(keys);
        return pairs;
    }
};

inline void ClearError()
{
    VLIBCErrorCodeSet(0);
}

} // namespace filetest
