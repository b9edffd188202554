// What the backup and schedule step tests share: an appliance with an empty
// crontab and task scheduler, the sections of a file as written, stored
// tasks, and the state of the files a step may change.
#pragma once

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "bios_fixtures.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/owner.h"

namespace backup_test {

using vexasim::Appliance;
using Task = vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree>;
using Section = std::map<std::string, std::string>;
using Sections = std::map<std::string, Section>;

// The sections of a file, each key with its value exactly as written
// (quotes and all): what the new backup service reads.
inline Sections RawSections(const std::string &path)
{
    Sections sections;
    if (!Appliance::Exists(path)) {
        return sections;
    }
    const std::string text = Appliance::ReadFile(path);
    std::string current;
    for (size_t at = 0, nl; at < text.size(); at = nl + 1) {
        nl = text.find('\n', at);
        if (nl == std::string::npos) {
            nl = text.size();
        }
        std::string line = text.substr(at, nl - at);
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            sections[current];
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            sections[current][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return sections;
}

// The content of each file, "<none>" for one that does not exist.
inline std::map<std::string, std::string> Snapshot(const std::vector<std::string> &paths)
{
    std::map<std::string, std::string> files;
    for (const std::string &p : paths) {
        files[p] = Appliance::Exists(p) ? Appliance::ReadFile(p) : "<none>";
    }
    return files;
}

// The scheduler's own files, which every step here may change.
inline const std::vector<std::string> kSchedulerFiles = {"/etc/crontab", "/usr/vexa/etc/scheduled_tasks",
                                                         "/tmp/scheduled_tasks"};

inline Task LoadTask(int id)
{
    Task task(VEXASchedTaskAlloc());
    if (task && VEXASchedTaskLoad(id, task.get()) != 0) {
        task.reset();
    }
    return task;
}

// A stored ordinary task running the command: its id, or -1.
inline int SaveTask(const char *szName, const char *szCmd)
{
    Task task(VEXASchedTaskAlloc());
    if (!task || VEXASchedTaskSetName(task.get(), szName) != 0 || VEXASchedTaskSetCmd(task.get(), szCmd) != 0 ||
        VEXASchedTaskSetTypeDaily(task.get()) != 0 || VEXASchedTaskSave(task.get()) != 0) {
        return -1;
    }
    return task->id;
}

class BackupApplianceTest : public vexasim::ApplianceTest {
protected:
    BackupApplianceTest()
    {
        Appliance::MakeDirs("/usr/vexa/etc/lunbkp");
        Appliance::WriteFile("/etc/crontab", "SHELL=/bin/sh\n");
        Appliance::WriteFile("/tmp/scheduled_tasks", "");
        vexasim::InstallBiosDriver();
        // No plug-in of this machine runs around the saved tasks.
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
    }
};

} // namespace backup_test
