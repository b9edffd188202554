// The service engine: services described by their configuration files
// (vexa/servicecfg.h) are started, stopped, restarted, paused and resumed as
// wholes. Starting a service starts what it requires and stops what
// conflicts with it; stopping it stops what depends on it; pausing stops the
// jobs but remembers that the service should come back; resuming brings
// paused and stopped services back in dependency order. Beside it: the
// walks over the requirements, the conflicts of a set, the availability of
// volumes, shares and custom reasons, and the actions on a service's init
// jobs.
//
// The share check asks whoever knows the shares: the library above that
// keeps them installs its availability test with VLIBServiceShareAvailableSet.
#pragma once

#include "vlibc/list.h"

enum : int {
    VEXA_ERR_SERVICE_VOLUME_NOT_MOUNTED = 0x8300, // a volume resource is not mounted
    VEXA_ERR_SERVICE_CYCLE = 0xE900,              // the requirements run in a circle
    VEXA_ERR_SERVICE_DEPENDENCY = 0xEA00,         // a required service is disabled, or enabled services depend on it
    VEXA_ERR_SERVICE_RESOURCE = 0xEB00,           // a required resource is missing
    VEXA_ERR_SERVICE_CONFLICT = 0xEC00,           // a conflicting service is enabled
    VEXA_ERR_SERVICE_CONFLICT_IN_SET = 0xED00,    // a conflicting service is among those to start
};

// The status of a service, a bit each, and the masks of states selected
// together.
enum : int {
    VEXA_SERVICE_STATUS_RUNNING = 1,      // enabled and up
    VEXA_SERVICE_STATUS_DISABLED = 2,     // run key "no"
    VEXA_SERVICE_STATUS_STOPPED = 4,      // run key "yes" but not up
    VEXA_SERVICE_STATUS_PAUSED = 8,       // run key "pause"
    VEXA_SERVICE_STATUS_ENABLED = 13,     // running, stopped or paused
    VEXA_SERVICE_STATUS_NOT_RUNNING = 14, // disabled, stopped or paused
    VEXA_SERVICE_STATUS_UP_OR_STOPPED = 5,
};

// The kinds of VLIBServiceListByType, a bit each.
enum : int {
    VEXA_SERVICE_KIND_IP_SENSITIVE = 1,       // `ip_sensitive` "yes"
    VEXA_SERVICE_KIND_MTU_SENSITIVE = 2,      // `mtu_sensitive` "yes"
    VEXA_SERVICE_KIND_HOSTNAME_SENSITIVE = 4, // `hostname_sensitive` "yes"
    VEXA_SERVICE_KIND_FILE_PROTOCOL = 8,      // `is_file_protocol` "yes"
    VEXA_SERVICE_KIND_APPLICATION = 16,       // `is_application` anything but "no"
};

// Resource types of the checks: the config-info bits of the resource arrays.
enum : int {
    VEXA_SERVICE_RESOURCE_VOLUME = 0x1,
    VEXA_SERVICE_RESOURCE_SHARE = 0x2,
    VEXA_SERVICE_RESOURCE_CUSTOM = 0x80, // a reason text: never available
    VEXA_SERVICE_RESOURCE_ALL = 0x83,
};

// The actions of VLIBServiceInitjobAction.
enum : int {
    VEXA_SERVICE_INITJOB_START = 0,
    VEXA_SERVICE_INITJOB_STOP = 1,
    VEXA_SERVICE_INITJOB_RESTART = 2,
    VEXA_SERVICE_INITJOB_RELOAD = 3,
    VEXA_SERVICE_INITJOB_PAUSE = 4, // the steps of a stop
};

extern "C" {

// The share availability test the share check calls: 1 when the share
// exists and can be used, else 0.
typedef int (*VEXA_SERVICE_SHARE_AVAILABLE_FN)(const char *szShare);

// Installs the share availability test (NULL takes it away) and gives the
// one installed before. Without one, every share counts as not found.
VEXA_SERVICE_SHARE_AVAILABLE_FN VLIBServiceShareAvailableSet(VEXA_SERVICE_SHARE_AVAILABLE_FN pfnAvailable);

// ---- The engine ---------------------------------------------------------

// Pushes the names of all valid services, in name order: 0 or -1.
int VLIBServiceEnum(VLIBC_SZ_LIST **ppList);
// VEXA_SERVICE_STATUS_*: 0 or -1.
int VLIBServiceStatusGet(const char *szService, int *pStatus);
// With an out list: appends the services of the set whose status has a bit
// of the mask; without: removes from the set those whose status has none.
// 0 or -1.
int VLIBServiceStatusSelect(VLIBC_SZ_LIST *pSet, int mask, VLIBC_SZ_LIST **ppOut);

// 1 when the run key is "yes" or "pause", else 0.
int VLIBServiceIsEnabled(const char *szService);
// 1 or 0 by the service file's flags.
int VLIBServiceIsApp(const char *szService);
int VLIBServiceIsFileProtocol(const char *szService);
int VLIBServiceIsHostnameSensitive(const char *szService);
int VLIBServiceIsIPSensitive(const char *szService);
int VLIBServiceIsMTUSensitive(const char *szService);
// Appends the services of any kind of the mask: the out list's count, or -1.
int VLIBServiceListByType(int mask, VLIBC_SZ_LIST **ppslOutService);

// 0 or -1.
int VLIBServiceStart(const char *szService, int blForce);
int VLIBServiceStop(const char *szService, int blForce);
int VLIBServiceRestart(const char *szService);
int VLIBServicePause(const char *szService);
int VLIBServiceResume(const char *szService);
// Pause and resume for a reason kept among the service's custom resources:
// the service resumes once its last reason is gone. 0 or -1.
int VLIBServicePauseByReason(const char *szServ, const char *szReason);
int VLIBServiceResumeByReason(const char *szServ, const char *szReason);

// ---- Dependencies, conflicts and resources ------------------------------

// Appends every service the service requires, directly or not, each after
// the services it requires itself: 0, or -1 (on a cycle VEXA_ERR_SERVICE_CYCLE, with the
// list replaced by the path into the cycle).
int VLIBServiceTraversal(const char *szService, VLIBC_SZ_LIST **ppList);
// The same over the services that require the service.
int VLIBServiceReverseTraversal(const char *szService, VLIBC_SZ_LIST **ppList);
// Appends the conflicting services of the set: 0, or -1 (VEXA_ERR_SERVICE_CONFLICT_IN_SET with the
// list replaced by the conflicting services that are in the set).
int VLIBServiceConflictServGet(const VLIBC_SZ_LIST *pSet, VLIBC_SZ_LIST **ppConflict);
// Appends, for each service that conflicts with the service or what it
// requires, the services that depend on it and then that service: 0 or -1.
int VLIBServiceConflictClosureGet(const char *szService, VLIBC_SZ_LIST **ppList);
// 1 when every resource of the types in the mask that the set's services
// need is available, 0 when not (each unavailable one appended to the list
// when one is given), -1.
int VLIBServiceResourceTraversal(const VLIBC_SZ_LIST *pSet, int mask, VLIBC_SZ_LIST **ppUnavailable);
// The same for the service and everything it requires.
int VLIBServiceResourceTraversalByName(const char *szService, int mask, VLIBC_SZ_LIST **ppUnavailable);
// 1 when the resource is available, else 0.
int VLIBServiceResourceCheck(int type, const char *szName);
// 1 when every init job runs and every volume and share is available, 0
// when not, -1.
int VLIBServiceCheckStatus(const char *szService);

// ---- Init-job actions ---------------------------------------------------

// One VEXA_SERVICE_INITJOB_* action on every job of the service: 0 or -1.
int VLIBServiceInitjobAction(const char *szService, int action);
// The number of enabled services whose list of the type
// (VEXA_SERVICECFG_UPSTART or VEXA_SERVICECFG_SYSV) holds the job, or -1.
int VLIBServiceInitjobReferenceCount(const char *szJob, int type);
// Appends the jobs of the list that the engine's global settings name as
// brand-new start-stop jobs, in the settings' order: their number.
int VLIBServiceIsBrandNewStartStopJob(const VLIBC_SZ_LIST *pslQueryJob, VLIBC_SZ_LIST **ppslBrandNewJob);
}
