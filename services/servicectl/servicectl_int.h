// What the init-job functions share: the init tool, the override and sysv
// script folders, the check of job names, the status-line parser, the wait
// for a job that is already on its way, and the sysv script steps.
#pragma once

#include <string>
#include <string_view>

#include "vexa/servicectl.h"

namespace services::internal {

inline constexpr const char *kInitctl = "/sbin/initctl";
inline constexpr const char *kInitOverrideDir = "/etc/init";
inline constexpr const char *kSysvScriptDir = "/usr/vexa/etc/rc.sysv";

// How often a job whose goal is already the wanted one is asked again, a
// second apart, before the wait gives up.
inline constexpr int kJobWaitTries = 600;

// The clock of such a wait: one second passed by sleeping, and the number
// of tries. A test puts a clock of its own here, so that a wait that gives
// up runs at once and in a few tries.
struct ServicectlWaitClock {
    void (*passSecond)(void);
    int tries;
};
extern ServicectlWaitClock ServicectlWait;

// 0 when the job's name may build a path and reach the init tool; else the
// error is recorded (0x0D00) and -1 returned. The rule is that of service
// names (servicecfg_int.h).
int ServicectlJobNameCheck(const char *szJob);

// The goal and state of an upstart status line ("job start/running,
// process 1234"): 0, or -1 when it has no goal token or an unknown state.
int ServicectlStatusParse(std::string_view line, int *pGoal, int *pState);

// The first line of the init tool's answer to an argument vector, at most
// 1023 bytes: 0 with the line (empty when it printed none) and the exit
// status, or -1 when the tool could not be started (0x0900 recorded).
int ServicectlInitctl(const char *szCommand, const char *szJob, bool withErrors, std::string *pLine, int *pStatus);

// VLIBServicectlJobStart and VLIBServicectlJobStop: when the job's goal is
// already `goal`, wait until it reaches `state`; otherwise run the init
// tool's `command`. 0 or -1.
int ServicectlJobSwitch(const char *szJob, int goal, int state, const char *szCommand);

// The override file that keeps an upstart job from starting at boot.
std::string ServicectlOverridePath(const char *szJob);

// The sysv scripts: the exit status of "status" (-1 when the script could
// not be run), and the commands, each 0, or -1 with 0xD400 when the script
// fails it.
int SysvScriptStatus(const char *szJob);
int SysvScriptStart(const char *szJob);
int SysvScriptStop(const char *szJob);
int SysvScriptRestart(const char *szJob);
int SysvScriptReload(const char *szJob);

} // namespace services::internal
