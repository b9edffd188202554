// Task files as older releases and hand edits left them: the listing of
// every task, the ids a new task must not take, and the crontab line of
// each task listed; and the task file held in memory, which must read and
// change the file exactly as the section functions of core do on disk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/backends_int.h"
#include "fuzz/fuzz_scratch.h"
#include "task/task_int.h"
#include "vexa/sched_task.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace scheduler::internal;

namespace {

using Pairs = std::map<std::string, std::string>;
using Sections = std::vector<std::pair<std::string, Pairs>>;

Pairs Read(const VLIBC_SZ_HASH *pHash)
{
    Pairs pairs;
    vlibc::OwnedList keys(VLIBCSzListAlloc(0));
    if (!keys || VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
        std::abort();
    }
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        pairs[key] = VLIBCSzHashGetValue(pHash, key);
    }
    return pairs;
}

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// What the rows of a task read from the row texts: each stored row's value
// as the hash of the section holds it.
bool SameRows(const VLIBC_SZ_HASH *pHash, const TaskRowTexts &rows)
{
    if ((VLIBCSzHashPairNum(pHash) > 0) != (rows.Pairs() > 0)) {
        return false;
    }
    for (int i = 0; parm_table[i].key; ++i) {
        const char *inHash = parm_table[i].stored ? VLIBCSzHashGetValue(pHash, parm_table[i].key) : nullptr;
        const char *inRows = rows.Values()[i];
        if ((inHash == nullptr) != (inRows == nullptr) || (inHash && std::string(inHash) != inRows)) {
            return false;
        }
    }
    return true;
}

// The image and core give the same sections, pairs and lookups: the
// listing reads each section by its name, as the section readers of core
// do (VLIBCFileEnumSection, then VLIBCFileGetSection of each name).
void CompareReading(const std::string &path, const TaskFileImage &image, std::vector<std::string> *pNames)
{
    Sections onDisk;
    std::vector<vlibc::OwnedHash> hashes;
    vlibc::OwnedList listed(VLIBCSzListAlloc(1024));
    Check(listed.get() != nullptr);
    // A header too long for the readers of names makes the list fail:
    // then only the lookups are compared.
    const bool all = VLIBCFileEnumSection(path.c_str(), listed.ptr()) >= 0;
    for (int i = 0; all && i < listed.get()->count; ++i) {
        const char *name = VLIBCSzListGet(listed.get(), i);
        vlibc::OwnedHash pairs(VLIBCSzHashAlloc(1024));
        Check(pairs && VLIBCFileGetSection(path.c_str(), name, pairs.ptr()) >= 0);
        onDisk.emplace_back(name, Read(pairs.get()));
        hashes.push_back(std::move(pairs));
    }
    size_t seen = 0;
    image.ForEach([&](const std::string &section, const TaskRowTexts &rows) {
        Check(!all || (seen < onDisk.size() && onDisk[seen].first == section && SameRows(hashes[seen].get(), rows)));
        ++seen;
        return true;
    });
    Check(!all || seen == onDisk.size());
    for (const auto &[name, pairs] : onDisk) {
        if (pNames->size() < 4 && std::find(pNames->begin(), pNames->end(), name) == pNames->end()) {
            pNames->push_back(name);
        }
    }
    for (const std::string &name : *pNames) {
        vlibc::OwnedHash a(VLIBCSzHashAlloc(1024));
        TaskRowTexts rows;
        const int countA = VLIBCFileGetSection(path.c_str(), name.c_str(), a.ptr());
        const size_t countB = image.RowsOf(name, &rows);
        Check(countA >= 0 && (countA > 0) == (countB > 0) && SameRows(a.get(), rows));
    }
}

// A change made by the image and by core on a copy of the file: the same
// result and the same bytes.
template <typename OnDisk, typename InMemory>
void CompareChange(const std::string &text, OnDisk onDisk, InMemory inMemory)
{
    const std::string copy = fuzz::ScratchDir() + "/changed";
    fuzz::WriteBytes(copy, text.data(), text.size());
    TaskFileImage image;
    Check(image.Load(copy.c_str()) == 0);
    const int a = onDisk(copy.c_str());
    const int b = inMemory(image);
    Check(a == b);
    Check(fuzz::FileBytes(copy) == image.Text());
}

// The section a batch writes for a task, and the task's hash as the
// section functions of core write it.
void CompareChanges(const std::string &text, const std::vector<std::string> &names)
{
    std::unique_ptr<VEXA_SCHED_TASK, decltype(&VEXASchedTaskFree)> task(
        static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))), VEXASchedTaskFree);
    Check(task != nullptr);
    task->id = 7;
    task->state = VEXA_SCHED_STATE_ENABLED;
    task->type = VEXA_SCHED_TYPE_DAILY;
    std::strcpy(task->name, "Task 7");
    std::strcpy(task->app, "VEXA.KVT.TaskScheduler.App");
    std::strcpy(task->cmd, "/bin/true");
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(kTaskHashArea));
    Check(hash && VEXASchedTaskToHash(hash.ptr(), task.get()) == 0);
    std::string added;
    Check(TaskSectionText(task.get(), "900", &added) == 0);
    bool first = true;
    for (const std::string &name : names) {
        const char *n = name.c_str();
        // A name no writer stores is never a task's section.
        if (!vlibc::SectionFile::CanStore(n, hash.get())) {
            continue;
        }
        std::string section;
        Check(TaskSectionText(task.get(), name, &section) == 0);
        CompareChange(
            text, [&](const char *f) { return VLIBCFileSetSection(f, n, nullptr, hash.get(), nullptr); },
            [&](TaskFileImage &i) { return i.SetText(name, section); });
        CompareChange(
            text, [&](const char *f) { return VLIBCFileAddSection(f, n, hash.get(), nullptr); },
            [&](TaskFileImage &i) { return i.AddText(name, section); });
        CompareChange(
            text, [&](const char *f) { return VLIBCFileRemoveSection(f, n); },
            [&](TaskFileImage &i) { return i.Remove(n); });
        // A change upon a change, as a batch makes them.
        if (!first) {
            continue;
        }
        first = false;
        CompareChange(
            text,
            [&](const char *f) {
                const int set = VLIBCFileSetSection(f, n, nullptr, hash.get(), nullptr);
                return set * 10 + VLIBCFileAddSection(f, "900", hash.get(), nullptr);
            },
            [&](TaskFileImage &i) {
                const int set = i.SetText(name, section);
                return set * 10 + i.AddText("900", added);
            });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    const std::string text(reinterpret_cast<const char *>(data), size);
    TaskFileImage image;
    Check(image.Load(path.c_str()) == 0 && image.Text() == text);
    std::vector<std::string> names = {"1", "7"};
    CompareReading(path, image, &names);
    CompareChanges(text, names);

    VEXA_SCHED_TASK *list = nullptr;
    const int count = TaskFileList(path.c_str(), &list, nullptr);
    std::vector<int32_t> used;
    if (TaskFileUsedIds(path.c_str(), &used) == 0) {
        // The free id is never one a task of the file carries.
        const int32_t next = TaskNextFreeId(used);
        if (next < 1 || std::find(used.begin(), used.end(), next) != used.end()) {
            std::abort();
        }
        for (const VEXA_SCHED_TASK *t = list; t; t = t->next) {
            if (t->id == next) {
                std::abort();
            }
        }
    }
    int listed = 0;
    for (const VEXA_SCHED_TASK *t = list; t; t = t->next, ++listed) {
        // One line, of the crontab's eight fields.
        const std::string line = TaskCrontabLine(*t);
        if (line.find('\n') != std::string::npos ||
            (!line.empty() && std::count(line.begin(), line.end(), '\t') != 6)) {
            std::abort();
        }
    }
    if (count >= 0 && listed != count) {
        std::abort();
    }
    VEXASchedTaskListFree(&list);
    return 0;
}
