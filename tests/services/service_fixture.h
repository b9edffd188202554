// Service files for the tests of the configuration store, the init jobs and
// the engine: a few fields of a service become its JSON file in the store,
// and files are compared as parsed JSON, not as bytes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json-c/json.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "init_jobs.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace servicetest {

inline constexpr const char *kStore = "/usr/vexa/etc/vexaservice.d";

using Names = std::vector<std::string>;

// One service file. Empty arrays are left out; `extra` is added to the
// root as it stands (",\"is_application\":\"no\"").
struct Service {
    std::string name = {};
    std::string runkey = "yes";
    Names upstart = {};
    Names sysv = {};
    Names required = {};
    Names conflict = {};
    Names volume = {};
    Names share = {};
    Names custom = {};
    std::string extra = {};
};

inline std::string JsonArray(const Names &names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i ? ",\"" : "\"") + names[i] + "\"";
    }
    return text + "]";
}

inline std::string ServiceJson(const Service &s)
{
    std::string text = "{\"auto_start\":\"" + s.runkey + "\",\"init_job_map\":{\"upstart\":" + JsonArray(s.upstart);
    if (!s.sysv.empty()) {
        text += ",\"sysv\":" + JsonArray(s.sysv);
    }
    text += "}";
    std::string resources;
    for (const auto &[key, names] : {std::pair{"volume", &s.volume}, {"share", &s.share}, {"custom", &s.custom}}) {
        if (!names->empty()) {
            resources += std::string(resources.empty() ? "" : ",") + "\"" + key + "\":" + JsonArray(*names);
        }
    }
    if (!resources.empty()) {
        text += ",\"required_resource\":{" + resources + "}";
    }
    if (!s.required.empty()) {
        text += ",\"required_vexaservice\":" + JsonArray(s.required);
    }
    if (!s.conflict.empty()) {
        text += ",\"conflict_vexaservice\":" + JsonArray(s.conflict);
    }
    return text + s.extra + "}";
}

inline std::string ServicePath(const std::string &name)
{
    return std::string(kStore) + "/" + name + ".cfg";
}

inline void WriteServiceText(const std::string &name, const std::string &text)
{
    vexasim::Appliance::MakeDirs(kStore);
    vexasim::Appliance::WriteFile(ServicePath(name), text);
}

// Writes the service's file and declares its upstart jobs (stopped) and
// sysv scripts (not running) unless they exist already.
inline void WriteService(const Service &s)
{
    WriteServiceText(s.name, ServiceJson(s));
    for (const std::string &job : s.upstart) {
        if (!vexasim::Appliance::Exists(std::string(vexasim::kInitJobDir) + "/jobs/" + job)) {
            vexasim::SetUpstartJob(job);
        }
    }
    for (const std::string &job : s.sysv) {
        if (!vexasim::Appliance::Exists(std::string(vexasim::kSysvDir) + "/" + job + ".sh")) {
            vexasim::InstallSysvScript(job);
        }
    }
}

inline void WriteGlobal(const std::string &text)
{
    vexasim::Appliance::MakeDirs(kStore);
    vexasim::Appliance::WriteFile(std::string(kStore) + "/global.setting", text);
}

// True when the file holds the same JSON value as the text.
inline bool SameJson(const std::string &path, const std::string &expected)
{
    json_object *got = json_object_from_file(path.c_str());
    json_object *want = json_tokener_parse(expected.c_str());
    const bool same = got && want && json_object_equal(got, want);
    json_object_put(got);
    json_object_put(want);
    return same;
}

// A top-level text of a service file, "" when absent.
inline std::string FileText(const std::string &service, const char *key)
{
    json_object *root = json_object_from_file(ServicePath(service).c_str());
    json_object *value = nullptr;
    std::string text;
    if (root && json_object_object_get_ex(root, key, &value) && json_object_is_type(value, json_type_string)) {
        text = json_object_get_string(value);
    }
    json_object_put(root);
    return text;
}

inline vlibc::OwnedList NewList()
{
    return vlibc::OwnedList(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
}

inline vlibc::OwnedList ListOf(const Names &names)
{
    vlibc::OwnedList list = NewList();
    for (const std::string &name : names) {
        VLIBCSzListPush(list.ptr(), name.c_str());
    }
    return list;
}

inline Names Items(const VLIBC_SZ_LIST *list)
{
    Names names;
    for (int i = 0; list && i < list->count; ++i) {
        names.emplace_back(VLIBCSzListGet(list, i));
    }
    return names;
}

// A process that waits for SIGUSR1 or SIGUSR2 and exits with the number of
// the one it got; its pid is written into the pid file.
inline pid_t SignalCatcher(const std::string &pidFile)
{
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigprocmask(SIG_BLOCK, &set, &old);
    const pid_t pid = fork();
    if (pid == 0) {
        int sig = 0;
        alarm(30);
        sigwait(&set, &sig);
        _exit(sig);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    vexasim::Appliance::MakeDirs(pidFile.substr(0, pidFile.rfind('/')));
    vexasim::Appliance::WriteFile(pidFile, std::to_string(pid) + "\n");
    return pid;
}

// The signal a catcher got, once it has ended; -1 when it got none.
inline int CaughtSignal(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace servicetest
