// One old backup task file as repositories, tasks and last runs of the new
// backup configuration. Tasks that back up to the same place share one
// repository; the numbers go on from those of the files converted before.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vexa/migration_step.h"
#include "vlibc/file.h"
#include "vlibc/file_copy.h"
#include "vlibc/folder_tree.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

enum class Kind { Local, Network, S3 };

bool AllEqual(const VLIBC_SZ_HASH *a, const VLIBC_SZ_HASH *b, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (HashValueCompare(key, a, b) != 0) {
            return false;
        }
    }
    return true;
}

// Whether the new task's repository is the one already collected.
bool SameRepository(Kind kind, const VLIBC_SZ_HASH *repo, const VLIBC_SZ_HASH *candidate)
{
    switch (kind) {
    case Kind::Local:
        return AllEqual(repo, candidate, {"trans_type", "remote_share", "target_type"});
    case Kind::Network:
        return AllEqual(repo, candidate, {"trans_type"}) &&
               (AllEqual(repo, candidate, {"remote_ip"}) || AllEqual(repo, candidate, {"remote_addr"})) &&
               AllEqual(repo, candidate,
                        {"remote_user", "remote_pass", "krm4_server_pass", "remote_share", "target_type"});
    case Kind::S3:
        return AllEqual(repo, candidate, {"trans_type", "remote_key", "remote_secret", "remote_bucket", "target_type"});
    }
    return false;
}

// A server named by one task with its address and by another with its
// name: the repository keeps the longer of each.
bool TakeLongerAddress(VLIBC_SZ_HASH **ppRepo, const VLIBC_SZ_HASH *candidate)
{
    for (const char *key : {"remote_ip", "remote_addr"}) {
        const char *have = VLIBCSzHashGetValue(*ppRepo, key);
        const char *offered = VLIBCSzHashGetValue(candidate, key);
        if (offered && (!have || std::strlen(offered) > std::strlen(have))) {
            const std::string value = offered;
            if (!HashSet(ppRepo, key, value)) {
                return false;
            }
        }
    }
    return true;
}

vlibc::OwnedHash NewHash()
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        MIGRATION_LOG("Failed to VLIBCSzHashAlloc, errno=0X%X", static_cast<unsigned>(VLIBC_ERR_OUT_OF_MEMORY));
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return hash;
}

// A converted table as it is kept until the files are written: in a block
// of its own size. The tables are made with room for any task and hundreds
// of them are kept, most of whose room would be empty; the table itself
// when it cannot be copied.
vlibc::OwnedHash Kept(vlibc::OwnedHash &hash)
{
    vlibc::OwnedHash fitted(vlibc::HashFitted(hash.get()));
    return fitted ? std::move(fitted) : std::move(hash);
}

struct Collected {
    std::vector<vlibc::OwnedHash> repos;
    std::vector<vlibc::OwnedHash> tasks;
    std::vector<vlibc::OwnedHash> lasts;
};

// The section into the collection: 0, or -1 when the file's conversion
// fails.
int CollectSection(Kind kind, const char *szType, const char *szSection, const VLIBC_SZ_HASH *pSection, int repoBase,
                   Collected &c)
{
    vlibc::OwnedHash repo = NewHash();
    vlibc::OwnedHash task = NewHash();
    vlibc::OwnedHash last = NewHash();
    if (!repo || !task || !last) {
        return -1;
    }
    int converted = kTaskFailed;
    switch (kind) {
    case Kind::Local:
        converted = ConvertLocalTask(szSection, pSection, repo.ptr(), task.ptr(), last.ptr());
        break;
    case Kind::Network:
        converted = ConvertVavAzidirTask(szSection, pSection, repo.ptr(), task.ptr(), last.ptr());
        break;
    case Kind::S3:
        converted = ConvertS3Task(szSection, pSection, repo.ptr(), task.ptr(), last.ptr());
        break;
    }
    if (converted != kTaskConverted) {
        return converted == kTaskSkipped ? 0 : -1;
    }
    size_t index = 0;
    while (index < c.repos.size() && !SameRepository(kind, c.repos[index].get(), repo.get())) {
        ++index;
    }
    const int repoId = repoBase + static_cast<int>(index) + 1;
    if (!HashSet(task.ptr(), "repo_id", std::to_string(repoId))) {
        return -1;
    }
    if (index < c.repos.size()) {
        if (kind == Kind::Network && !TakeLongerAddress(c.repos[index].ptr(), repo.get())) {
            return -1;
        }
    } else {
        const std::string name = std::string(szType) + " Storage " + std::to_string(repoId);
        if (!HashSetString(repo.ptr(), "name", name.c_str())) {
            return -1;
        }
        c.repos.push_back(std::move(repo));
    }
    c.tasks.push_back(Kept(task));
    c.lasts.push_back(Kept(last));
    return 0;
}

// The sections to append to one of the new files, and what became of each.
struct NewSections {
    std::vector<std::string> names;
    std::vector<const VLIBC_SZ_HASH *> hashes;
    std::vector<int> results;

    void Add(std::string name, const VLIBC_SZ_HASH *pHash)
    {
        names.push_back(std::move(name));
        hashes.push_back(pHash);
    }
    // All of them in one rewrite of the file.
    void Write(const char *szFile)
    {
        std::vector<vlibc::SectionToAdd> sections;
        for (size_t i = 0; i < names.size(); ++i) {
            sections.push_back({names[i].c_str(), hashes[i]});
        }
        results.assign(sections.size(), -1);
        if (!sections.empty()) {
            vlibc::AddSections(szFile, sections, nullptr, results);
        }
    }
    // A section that was not added (also one that was there already).
    void LogFailure(size_t i, const char *szType) const
    {
        if (results[i] < 1) {
            MIGRATION_LOG("Failed to [%s] Section of [%s]", names[i].c_str(), szType);
        }
    }
};

bool KindOf(const char *szType, Kind *pKind)
{
    const std::pair<const char *, Kind> kinds[] = {
        {"Local", Kind::Local}, {"Network", Kind::Network}, {"Amazon S3", Kind::S3}};
    for (const auto &[name, kind] : kinds) {
        if (std::strcmp(szType, name) == 0) {
            *pKind = kind;
            return true;
        }
    }
    return false;
}

// Every section of the old file into the collection, in one pass over the
// file: 1 collected, 0 the file has no section, -1 the file's conversion
// fails. A section is taken as VLIBCFileGetSection reads it, the first of
// its name: one whose name came before, or any that the pass does not give
// as listed, is read by its name.
int CollectFile(Kind kind, const char *szType, const char *szOldFile, int repoBase, Collected &c)
{
    vlibc::OwnedHash section = NewHash();
    if (!section) {
        return -1;
    }
    vlibc::OwnedList sections(VLIBCSzListAlloc(1024));
    if (!sections) {
        MIGRATION_LOG("Failed to VLIBCSzListAlloc, errno=0X%X", static_cast<unsigned>(VLIBC_ERR_OUT_OF_MEMORY));
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VLIBCFileIsRegFile(szOldFile) != 1) {
        return -1;
    }
    const int count = VLIBCFileEnumSection(szOldFile, sections.ptr());
    if (count < 0) {
        MIGRATION_LOG("Failed to Enum [%s] Backup Section", szType);
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    bool failed = false;
    int next = 0;
    std::unordered_set<std::string> seen;
    auto convert = [&](const char *szName, const VLIBC_SZ_HASH *pPairs) {
        if (!pPairs) {
            VLIBCSzHashReset(section.get());
            if (VLIBCFileGetSection(szOldFile, szName, section.ptr()) < 0) {
                MIGRATION_LOG("Failed to [%s] Section of [%s]", szName, szType);
                return;
            }
            pPairs = section.get();
        }
        failed = CollectSection(kind, szType, szName, pPairs, repoBase, c) != 0;
    };
    // The dates of the last runs, in the zone as the pass begins; the pass
    // starts no program.
    const LocalZoneReadOnce zone;
    vlibc::ForEachSection(szOldFile, [&](const char *szName, const VLIBC_SZ_HASH *pPairs) {
        if (next >= count) {
            return false;
        }
        const std::string name = VLIBCSzListGet(sections.get(), next++);
        const bool first = seen.insert(name).second;
        convert(name.c_str(), first && name == szName ? pPairs : nullptr);
        return !failed;
    });
    while (!failed && next < count) {
        const std::string name = VLIBCSzListGet(sections.get(), next++);
        convert(name.c_str(), nullptr);
    }
    return failed ? -1 : 1;
}

// The new files, one rewrite each: the repositories and tasks, and the
// last runs of the tasks that have them (lastOf: each task's place among
// those, SIZE_MAX for none).
void WriteNewFiles(const Collected &c, int repoBase, int taskBase, const char *szNewFile, const char *szLastFile,
                   NewSections &conf, NewSections &last, std::vector<size_t> &lastOf)
{
    for (size_t i = 0; i < c.repos.size(); ++i) {
        conf.Add("repo_" + std::to_string(repoBase + static_cast<int>(i) + 1), c.repos[i].get());
    }
    lastOf.assign(c.tasks.size(), SIZE_MAX);
    for (size_t j = 0; j < c.tasks.size(); ++j) {
        const std::string name = "task_" + std::to_string(taskBase + static_cast<int>(j) + 1);
        conf.Add(name, c.tasks[j].get());
        if (VLIBCSzHashPairNum(c.lasts[j].get()) > 0) {
            lastOf[j] = last.names.size();
            last.Add(name, c.lasts[j].get());
        }
    }
    conf.Write(szNewFile);
    last.Write(szLastFile);
}

// The changes of the scheduled tasks that run the new tool for the tasks
// that have one (changeOf: each task's change, SIZE_MAX for none).
std::vector<TaskCommandChange> CommandChanges(const Collected &c, int taskBase, std::vector<size_t> &changeOf)
{
    std::vector<TaskCommandChange> changes;
    changeOf.assign(c.tasks.size(), SIZE_MAX);
    for (size_t j = 0; j < c.tasks.size(); ++j) {
        const char *schedule = VLIBCSzHashGetValue(c.tasks[j].get(), "sched_id");
        if (schedule && std::strcmp(schedule, "-1") != 0) {
            changeOf[j] = changes.size();
            changes.push_back(
                {.lScheduleId = std::strtol(schedule, nullptr, 10), .iTask = taskBase + static_cast<int>(j) + 1});
        }
    }
    return changes;
}

// Whether every part of the file's conversion was done.
bool Whole(const NewSections &conf, const NewSections &last, const std::vector<TaskCommandChange> &changes)
{
    const auto added = [](int r) { return r >= 1; };
    return std::all_of(conf.results.begin(), conf.results.end(), added) &&
           std::all_of(last.results.begin(), last.results.end(), added) &&
           std::all_of(changes.begin(), changes.end(), [](const TaskCommandChange &change) {
               // A schedule id that names no task is the old file's, not a
               // failure of this run.
               return change.stage == TaskCommandChange::kDone || change.stage == TaskCommandChange::kNotLoaded;
           });
}

} // namespace

namespace migration::internal {

// The converted file kept where the new release keeps old configurations.
int MoveOldBackupFile(const char *szOldFile, const char *szType)
{
    if (VLIBCFileCheckDir(kBackupOldConfDir) != 1 && vlibc::MakeDirs(kBackupOldConfDir, VLIBC_HERE) != 0) {
        MIGRATION_LOG("Failed to mkdir [%s]", kBackupOldConfDir);
        return -1;
    }
    if (vlibc::MoveFile(szOldFile, kBackupOldConfDir, VLIBC_HERE) != 0) {
        MIGRATION_LOG("Failed to move [%s] Backup Config", szType);
        return -1;
    }
    return 0;
}

int ConvertBackupFile(const char *szType, const char *szOldFile, const char *szNewFile, const char *szLastFile,
                      int *piRepoCount, int *piTaskCount, bool *pbMove, bool *pbWhole)
{
    *pbMove = false;
    if (pbWhole) {
        *pbWhole = true;
    }
    Kind kind;
    if (!szType || !szOldFile || !szNewFile || !szLastFile || !piRepoCount || !piTaskCount || !KindOf(szType, &kind)) {
        return -1;
    }
    Collected c;
    const int collected = CollectFile(kind, szType, szOldFile, *piRepoCount, c);
    if (collected <= 0) {
        return collected;
    }
    NewSections conf;
    NewSections last;
    std::vector<size_t> lastOf;
    WriteNewFiles(c, *piRepoCount, *piTaskCount, szNewFile, szLastFile, conf, last, lastOf);
    std::vector<size_t> changeOf;
    std::vector<TaskCommandChange> changes = CommandChanges(c, *piTaskCount, changeOf);
    // The collected tables are written: what is left needs only their
    // count, names and results, and their room goes to the task file's.
    const size_t repoCount = c.repos.size();
    const size_t taskCount = c.tasks.size();
    c = Collected{};
    SetBackupTaskCommands(changes);

    // The lines of what failed, in the order of the sections.
    for (size_t i = 0; i < repoCount; ++i) {
        conf.LogFailure(i, szType);
    }
    if (pbWhole) {
        *pbWhole = Whole(conf, last, changes);
    }
    *piRepoCount += static_cast<int>(repoCount);
    for (size_t j = 0; j < taskCount; ++j) {
        conf.LogFailure(repoCount + j, szType);
        if (lastOf[j] != SIZE_MAX) {
            last.LogFailure(lastOf[j], szType);
        }
        if (changeOf[j] != SIZE_MAX && changes[changeOf[j]].stage != TaskCommandChange::kDone) {
            const TaskCommandChange &change = changes[changeOf[j]];
            LogTaskCommandFailure(change);
            MIGRATION_LOG("Failed to transfer schedule cmd task [%d] in schedule id [%ld] ", change.iTask,
                          change.lScheduleId);
        }
    }
    *piTaskCount += static_cast<int>(taskCount);
    *pbMove = true;
    return 0;
}

} // namespace migration::internal

int ConvertBackupConf(const char *szType, const char *szOldFile, const char *szNewFile, const char *szLastFile,
                      int *piRepoCount, int *piTaskCount)
{
    bool move = false;
    if (ConvertBackupFile(szType, szOldFile, szNewFile, szLastFile, piRepoCount, piTaskCount, &move) != 0) {
        return -1;
    }
    return move ? MoveOldBackupFile(szOldFile, szType) : 0;
}
