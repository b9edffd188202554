// The share database rebuilt from the share sections of smb.conf, the file
// that older releases kept as the master copy of the share settings.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "share_int.h"
#include "vexa/migration.h"
#include "vexa/migration_share.h"
#include "vlibc/file.h"
#include "vlibc/file_copy.h"
#include "vlibc/folder_tree.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

struct SmbLock {
    bool held = false;
    ~SmbLock()
    {
        if (held && VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0) {
            VLIBC_ERR(VLIBC_ERR_UNLOCK);
        }
    }
};

// A database that holds no share is a database all the same: the library
// writes its file only once a record went into it, and the layer takes a
// file it made and left empty away again. A hidden record stored and taken
// out again leaves the file of an empty btree. True when the database holds
// a record already or now is such a file.
bool KeepWhenEmpty(VLIBC_BDB *bdb)
{
    constexpr char kKey[] = "#empty";
    void *key = nullptr;
    void *value = nullptr;
    size_t cbKey = 0;
    size_t cbValue = 0;
    const bool any = VLIBCBdbCursorSetType(bdb, VLIBC_BDB_CURSOR_FIRST) == 0 &&
                     VLIBCBdbCursorGet(bdb, 0, &key, &cbKey, &value, &cbValue) == 0;
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    return any || (VLIBCBdbSet(bdb, kKey, sizeof(kKey), "", 1) == 0 && VLIBCBdbDelete(bdb, kKey, sizeof(kKey)) == 0);
}

// The database built afresh from the open smb.conf at the path: true when
// the whole file was read and the database written back.
bool Build(const std::string &szPath, FILE *smbConf)
{
    VLIBC_BDB *bdb = VLIBCBdbOpen(szPath.c_str(), O_RDWR | O_CREAT, 0);
    if (!bdb) {
        MIGRATION_LOG("VLIBCBdbOpen [%s] failed." VLIBC_ERR_SUFFIX, szPath.c_str(), VLIBC_ERR_ARGS);
        return false;
    }
    auto *shareDb = static_cast<VEXA_SHARE_DB *>(std::calloc(1, sizeof(VEXA_SHARE_DB)));
    if (!shareDb) {
        VLIBCBdbClose(bdb);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    shareDb->pDb = bdb;
    const int parsed = SmbConfShareParse(smbConf, shareDb);
    const bool kept = parsed != 0 || KeepWhenEmpty(bdb);
    return VEXAShareDBClose(shareDb) == 0 && parsed == 0 && kept;
}

// The scratch folders of rebuilds that were stopped before they finished
// (".vexashare." and the six characters of mkdtemp): each holds a part of a
// database that nobody will use. Called under the exclusive lock_smb, so no
// rebuild of this moment owns one.
void RemoveStaleScratch()
{
    constexpr std::string_view kPrefix = ".vexashare.";
    constexpr size_t kSuffix = 6;
    const vlibc::UniqueDir dir(opendir(kShareDbDir));
    if (!dir) {
        return;
    }
    while (const dirent *e = readdir(dir.get())) {
        const std::string_view name(e->d_name);
        if (name.size() != kPrefix.size() + kSuffix || name.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        const std::string path = std::string(kShareDbDir) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && vlibc::RemoveTree(path.c_str(), VLIBC_HERE) != 0) {
            MIGRATION_LOG("failed to remove %s (%m)", path.c_str());
        }
    }
}

} // namespace

int UpdateShareDBFromSmbConf(void)
{
    vlibc::CopyFile(kSmbConf, kSmbConfCopy, vlibc::CopyMode::Plain, VLIBC_HERE);

    SmbLock lock;
    if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, 5) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK);
        return -1;
    }
    lock.held = true;
    const vlibc::UniqueFile smbConf(std::fopen(kSmbConf, "re"));
    if (!smbConf) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    RemoveStaleScratch();
    // The new database is complete in a folder of its own beside the old one
    // before it takes the old one's place: a rebuild that fails leaves the
    // shares as they were, and no reader ever sees a half-built database.
    const vlibc::ScratchDir scratch(std::string(kShareDbDir) + "/.vexashare.XXXXXX");
    if (!scratch.Ok()) {
        MIGRATION_LOG("mkdtemp in %s failed (%m)", kShareDbDir);
        return -1;
    }
    const std::string built = scratch.File("vexashare.db");
    if (!Build(built, smbConf.get())) {
        return -1;
    }

    if (VLIBCFileIsRegFile(kShareDb) == 1) {
        // Run again on its own result the rebuild finds the same shares: the
        // backup keeps the database of the older release. The old file is
        // only read here, so whatever it is (a text file, a database of
        // another format) it is the file that becomes the backup.
        if (ShareDbSameRecords(kShareDb, built.c_str()) == 1) {
            return 0;
        }
        if (vlibc::MoveFile(kShareDb, kShareDbBackup, VLIBC_HERE) != 0) {
            MIGRATION_LOG("[%s] already exists. Failed to backup." VLIBC_ERR_SUFFIX, kShareDb, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    // The database library writes without a sync: the new database is on
    // the disk before it takes the name, and its name with the folder.
    const vlibc::UniqueFd db(open(built.c_str(), O_RDONLY | O_CLOEXEC));
    if (!db || vlibc::LastingRename(db.get(), built.c_str(), kShareDb) != 0) {
        MIGRATION_LOG("rename %s to %s failed (%m)", built.c_str(), kShareDb);
        return -1;
    }
    return 0;
}
