// The task file in memory: read once into core's section file model,
// changed there (the bytes the section functions write, which are made of
// the same model) and written once to each place, so that a save makes no
// pass over a file of every task but these two; the crontab is made from
// what is in memory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "backends_int.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

namespace scheduler::internal {

namespace {

// Writes the file into the rewrite's temporary file and syncs it: 0, or -1
// (VLIBC_ERR_WRITE). The model is written piece by piece, not made into one
// text first: a file of hundreds of tasks is hundreds of kilobytes.
int WriteSynced(vlibc::Rewrite &rewrite, const vlibc::SectionFile &file)
{
    constexpr size_t kStreamBuffer = 1 << 16;
    if (rewrite.Buffer(kStreamBuffer, VLIBC_HERE) != 0) {
        return -1;
    }
    file.Write(rewrite.Out());
    // Synced once, here: the commit after it only renames.
    return rewrite.Sync(VLIBC_HERE);
}

// A task's id written by its section's name or its "id" key: the decimal
// number (a sign allowed, anything may follow), or false.
bool IdText(const char *text, int32_t *pId)
{
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *pId = static_cast<int32_t>(value);
    return true;
}

// The ids a section adds to those the file uses: by its name and by the
// "id" key of its own body, as a hash read of the body holds it (the last
// one, cut at a NUL byte as a C string is). Lookups by id go by the name
// and the task carries its key: a new task must take neither, or it would
// replace a task.
void SectionIds(const vlibc::SectionFile &file, size_t section, std::vector<int32_t> *pIds)
{
    int32_t id = 0;
    if (IdText(file.Name(section).c_str(), &id)) {
        pIds->push_back(id);
    }
    std::string idValue;
    if (file.ValueOf(section, "id", &idValue) && IdText(idValue.c_str(), &id)) {
        pIds->push_back(id);
    }
}

// The row texts of the section (none when it is -1), as a hash that
// VLIBCFileGetSection filled with its pairs would hold them.
size_t SectionRows(const vlibc::SectionFile &file, int section, TaskRowTexts *pRows)
{
    pRows->Clear();
    if (section >= 0) {
        file.VisitPairs(static_cast<size_t>(section), [pRows](std::string_view key, std::string_view value) {
            pRows->Take(key, value);
            return true;
        });
    }
    return pRows->Pairs();
}

} // namespace

int TaskFileImage::Load(const char *szFile)
{
    exists_ = false;
    file_.Clear();
    // As VLIBCFileIsRegFile tells a regular file.
    struct stat st {};
    if (!szFile || stat(szFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    if (file_.Load(szFile, VLIBC_HERE) != 0) {
        file_.Clear();
        return -1;
    }
    exists_ = true;
    return 0;
}

void TaskFileImage::ForEach(const std::function<bool(const std::string &section, const TaskRowTexts &rows)> &fn) const
{
    TaskRowTexts rows;
    // Each name is read as a lookup by that id reads it: a second section
    // of a name gives the first one's task, never one the lookup denies.
    // The first section of each name is found in one walk of the file: a
    // lookup of every section's name would walk it once per section.
    std::unordered_map<std::string, int> first;
    for (size_t i = 0; i < file_.Count(); ++i) {
        first.try_emplace(file_.Name(i), static_cast<int>(i));
    }
    for (size_t i = 0; i < file_.Count(); ++i) {
        // The name as the listing of names gives it, a C string: cut at a
        // NUL byte.
        const std::string name = file_.Name(i).c_str();
        const auto it = first.find(name);
        SectionRows(file_, it == first.end() ? -1 : it->second, &rows);
        if (!fn(name, rows)) {
            return;
        }
    }
}

size_t TaskFileImage::RowsOf(std::string_view section, TaskRowTexts *pRows) const
{
    return SectionRows(file_, file_.Find(section), pRows);
}

void TaskFileImage::UsedIds(std::vector<int32_t> *pIds) const
{
    for (size_t i = 0; i < file_.Count(); ++i) {
        SectionIds(file_, i, pIds);
    }
}

void TaskFileImage::UsedIdsByName(std::unordered_map<std::string, std::vector<int32_t>> *pByName) const
{
    for (size_t i = 0; i < file_.Count(); ++i) {
        SectionIds(file_, i, &(*pByName)[file_.Name(i)]);
    }
}

int TaskFileImage::SetText(std::string_view section, std::string text)
{
    const int set = file_.SetText(section, std::move(text));
    if (set == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    }
    return set;
}

int TaskFileImage::AddText(std::string_view section, std::string text)
{
    const int added = file_.AddText(section, std::move(text));
    exists_ = exists_ || added == 1;
    return added;
}

int TaskFileImage::Remove(const char *szSection)
{
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    const int removed = file_.Remove(szSection);
    if (removed == 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    }
    return removed;
}

std::string TaskFileImage::Text() const
{
    return file_.Text();
}

int TaskFileImage::Install()
{
    vlibc::Rewrite perm, work;
    vlibc::UniqueFile oldPerm, oldWork;
    if (perm.OpenOrCreate(kTaskFile, "re", 0644, oldPerm, VLIBC_HERE) != 0 || WriteSynced(perm, file_) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskWorkCopy, kTaskFile, VLIBC_ERR_ARGS);
        return -1;
    }
    if (work.OpenOrCreate(kTaskWorkCopy, "re", 0644, oldWork, VLIBC_HERE) != 0 || WriteSynced(work, file_) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskFile, kTaskWorkCopy, VLIBC_ERR_ARGS);
        return -1;
    }
    // Both new versions are on disk: only the renames are left.
    if (perm.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskWorkCopy, kTaskFile, VLIBC_ERR_ARGS);
        return -1;
    }
    if (work.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskFile, kTaskWorkCopy, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace scheduler::internal
