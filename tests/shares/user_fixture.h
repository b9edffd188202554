// What the account-cache tests share: the account files of a small
// appliance, reading cache files back, and the files' identities.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "appliance_test.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"

namespace accounttest {

using vexasim::Appliance;

// A fixed time in the past: sources carry it unless a test changes them,
// so that no rebuild depends on the clock.
inline constexpr time_t kOldTime = 1600000000;

inline void SetMtime(const std::string &path, time_t t)
{
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    EXPECT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

// Writes a source file with the old time.
inline void WriteSource(const std::string &path, const std::string &content, mode_t mode = 0644)
{
    Appliance::WriteFile(path, content, mode);
    SetMtime(path, kOldTime);
}

inline const std::vector<std::string> kUserCaches = {
    "/tmp/.db.user.name.4418",         "/tmp/.db.user.uid.4418",    "/tmp/.db.user.misc.4418",
    "/tmp/.db.user.appprivilege.4418", "/tmp/.db.user.shadow.4418",
};
inline const std::vector<std::string> kGroupCaches = {
    "/tmp/.db.group.name.4418",
    "/tmp/.db.group.id.4418",
    "/tmp/.db.group.desc.4418",
};
inline const std::string kSecretCache = "/tmp/.db.user.smb.4418";

// Removes every cache file, as after a boot.
inline void RemoveCaches()
{
    for (const auto *list : {&kUserCaches, &kGroupCaches}) {
        for (const std::string &p : *list) {
            unlink(p.c_str());
        }
    }
    unlink(kSecretCache.c_str());
}

inline struct stat StatOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
    return st;
}

inline std::vector<ino_t> Inodes(const std::vector<std::string> &paths)
{
    std::vector<ino_t> out;
    for (const std::string &p : paths) {
        out.push_back(StatOf(p).st_ino);
    }
    return out;
}

// The key as stored: the text and its NUL.
inline std::string Key(const std::string &text)
{
    return std::string(text.c_str(), text.size() + 1);
}

// The plain value under the key of the open file, "<absent>" or "<error>".
inline std::string Get(VLIBC_BDB *db, const std::string &key)
{
    void *buf = nullptr;
    size_t cb = 0;
    std::string out = "<error>";
    if (VLIBCBdbGet(db, key.data(), key.size(), &buf, &cb) == 0) {
        out.assign(static_cast<const char *>(buf), cb);
    } else if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
        out = "<absent>";
    }
    VLIBCBdbDataFree(buf);
    return out;
}

// Every record of a cache file, hidden ones included, values plain.
inline std::map<std::string, std::string> Records(const std::string &path)
{
    std::map<std::string, std::string> out;
    VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    if (!db) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_FIRST);
    while (VLIBCBdbCursorGet(db, 0, &key, &cbKey, &value, &cbValue) == 0) {
        out.emplace(std::string(static_cast<char *>(key), cbKey), std::string(static_cast<char *>(value), cbValue));
    }
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    VLIBCBdbClose(db);
    return out;
}

// The plain records only, without the hidden bookkeeping.
inline std::map<std::string, std::string> PlainRecords(const std::string &path)
{
    std::map<std::string, std::string> out = Records(path);
    std::erase_if(out, [](const auto &kv) { return !kv.first.empty() && kv.first[0] == '#'; });
    return out;
}

// The stored "#VEXA@SYNC@TIME" of a cache file, -1 when there is none.
inline long long StoredSyncTime(const std::string &path)
{
    const auto records = Records(path);
    const auto it = records.find("#VEXA@SYNC@TIME");
    if (it == records.end() || it->second.size() != 4) {
        return -1;
    }
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(it->second[static_cast<size_t>(i)]);
    }
    return static_cast<int32_t>(v);
}

// A 4-byte little-endian value as the caches store ids and times.
inline std::string Le32(uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
    return out;
}

// Names in a folder that begin with the prefix.
inline std::vector<std::string> FilesStartingWith(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

// A source whose time changes, and whether the caches must be rebuilt.
struct TouchCase {
    const char *name;
    const char *touched; // nullptr: nothing changes
    bool rebuilds;
};

// Builds the caches afresh through `open` (which opens, looks an account
// up and closes), changes the source's time, opens again and checks that
// every cache file was replaced, or none. The source gets its time back.
template <typename Open>
void ExpectRebuildAfterTouch(const TouchCase &c, const std::vector<std::string> &caches, Open open)
{
    SCOPED_TRACE(c.name);
    RemoveCaches();
    open();
    const std::vector<ino_t> before = Inodes(caches);
    if (c.touched) {
        SetMtime(c.touched, kOldTime + 100);
    }
    open();
    const std::vector<ino_t> after = Inodes(caches);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(c.rebuilds, before[i] != after[i]) << caches[i];
    }
    if (c.touched) {
        SetMtime(c.touched, kOldTime);
    }
}

// The account files of a small appliance: root and Alice, every source the
// user build reads, all with the old time.
inline void WriteAccountFiles()
{
    WriteSource("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"
                               "Alice:x:1026:100:Alice A:/var/services/homes/Alice:/bin/sh\n");
    WriteSource("/etc/shadow",
                "root:*:19000:0:99999:7:::\n"
                "Alice:$6$salt$SECRETHASHVALUE:19500:0:90:14:30:20000:\n",
                0600);
    WriteSource("/etc/vexauser.conf", "Alice:1:extra\n");
    WriteSource("/etc/vexaappprivilege.conf", "Alice:zeta:alpha:mid\n");
    WriteSource("/etc/group", "root:x:0:\nusers:x:100:Alice\n");
    WriteSource("/etc/group_desc", "users:The users\n");
    Appliance::MakeDirs("/usr/vexa/etc/private", 0700);
    WriteSource(
        "/usr/vexa/etc/private/smbpasswd",
        "Alice:1026:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:SMBNTHASHVALUE0123456789ABCDEF01:[U          ]:LCT-5F000000:\n",
        0600);
}

} // namespace accounttest
