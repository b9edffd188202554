// Init jobs: the upstart jobs, controlled with "/sbin/initctl" and kept from
// starting at boot by their override file "/etc/init/<job>.override", and
// the sysv scripts "/usr/vexa/etc/rc.sysv/<job>.sh". Starting, stopping,
// restarting and reloading one job of either kind, whether it runs, and the
// upstart status line. A job stopped here is disabled, so that it stays
// stopped across restarts of upstart until it is started here again.
//
// Job names come from the service files: a name that could lead a path out
// of its folder, or read as an option of the init tool, is refused.
#pragma once

enum : int {
    VEXA_ERR_SERVICECTL_UNLINK = 0x3900,      // the override file could not be removed
    VEXA_ERR_SERVICECTL_NOT_RUNNING = 0xD300, // the job to reload does not run
    VEXA_ERR_SERVICECTL_JOB_FAILED = 0xD400,  // the init tool or script failed the command
};

// Job kinds.
enum : int {
    VEXA_SERVICECTL_UPSTART = 0,
    VEXA_SERVICECTL_SYSV = 1,
};

// Upstart goals and states, as the status line names them.
enum : int {
    VEXA_SERVICECTL_GOAL_START = 0,
    VEXA_SERVICECTL_GOAL_STOP = 1,
};
enum : int {
    VEXA_SERVICECTL_STATE_WAITING = 0,
    VEXA_SERVICECTL_STATE_STARTING = 1,
    VEXA_SERVICECTL_STATE_PRE_START = 2,
    VEXA_SERVICECTL_STATE_SPAWNED = 3,
    VEXA_SERVICECTL_STATE_POST_START = 4,
    VEXA_SERVICECTL_STATE_RUNNING = 5,
    VEXA_SERVICECTL_STATE_PRE_STOP = 6,
    VEXA_SERVICECTL_STATE_STOPPING = 7,
    VEXA_SERVICECTL_STATE_KILLED = 8,
    VEXA_SERVICECTL_STATE_POST_STOP = 9,
};

extern "C" {

// The goal and state of an upstart job: 0 or -1.
int VLIBServicectlStatus(const char *szJob, int *pGoal, int *pState);
// 1 when the job runs (upstart: goal start and state running; sysv: its
// "status" exits 0), else 0.
int VLIBServicectlIsJobRunning(const char *szJob, int kind);

// One job of either kind: 0 or -1.
int VLIBServicectlStart(const char *szJob, int kind);
int VLIBServicectlStop(const char *szJob, int kind);
int VLIBServicectlRestart(const char *szJob, int kind);
int VLIBServicectlReload(const char *szJob, int kind);

// The upstart steps: 0 or -1.
int VLIBServicectlJobStart(const char *szJob);
int VLIBServicectlJobStop(const char *szJob);
int VLIBServicectlJobReload(const char *szJob);
int VLIBServicectlJobEnable(const char *szJob);
int VLIBServicectlJobDisable(const char *szJob);
}
