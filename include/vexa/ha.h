// High availability: whether this appliance runs as a node of an HA pair,
// the run-time loading of the closed high-availability library
// "/usr/vexa/vexaha/lib/libvexaha.so" (reference counted: loaded by the
// first user, unloaded when the last one is done), the CPU and I/O priority
// boost of the storage web handlers around its calls, and one proxy per
// library function that the system calls.
//
// The proxies carry the library functions' own names. They are kept out of
// the program's dynamic symbol table, so that the library's calls of its own
// functions always reach the library and never come back into a proxy.
#pragma once

#include <stdint.h>

#include "vexa/closed_libs.h"

#define VEXA_HA_PROXY __attribute__((visibility("hidden")))

// Results of VEXAHADlInit and VEXAHADlGetFP.
enum : int {
    VEXA_HA_DL_NOT_RUNNING = -2,
};

// The priorities of an HA call made by a storage web handler.
enum : int {
    VEXA_HA_BOOST_NICE = -15,
    VEXA_HA_BOOST_IOPRIO = 8192, // real-time class, level 0
};

extern "C" {

// The loaded library (NULL when not loaded) and its number of users.
extern void *gHADLHandle;
extern int gHADLHandleRef;

// 1 when HA runs on this appliance, else 0. "No" is remembered in the
// marker "/tmp/.ha.not.running" until it is removed.
int VEXAHAIsRunning(void);
// 1 when HA runs and this process is one of the storage web handlers.
int VEXAHAIsStorageHandler(void);
// 1 with the process's nice value and I/O priority; 0 (VLIBC_ERR_BAD_ARGUMENT) when an
// output is missing.
int VEXAHAGetPriority(int *pNice, int *pIoPriority);
// Sets both; the results are not checked.
void VEXAHASetPriority(int nice, int ioPriority);

// 0 loaded (one user more), VEXA_HA_DL_NOT_RUNNING, or -1.
int VEXAHADlInit(void);
// 0 with the library's function of that name in *pFp (NULL when it has
// none), VEXA_HA_DL_NOT_RUNNING, or -1. A 0 counts one user more.
int VEXAHADlGetFP(const char *szName, void **pFp);
// One user fewer; the library is unloaded when none is left.
void VEXAHADlClose(void);

// The proxies: -1 when the function cannot be had (HA not running, the
// library not loadable, the function missing), else the function's result.
VEXA_HA_PROXY int HAGetHeartbeatIF(char *szIfname, int cbIfname);
VEXA_HA_PROXY int VEXADrbdNameGet(const SPACE_INFO *pSpace, char *szDevice, int cbDevice);
VEXA_HA_PROXY int VEXAHASpaceCreate(const SPACE_INFO *pSpace, const char *szDevice);
VEXA_HA_PROXY int VEXAHASpaceDelete(const SPACE_INFO *pSpace);
VEXA_HA_PROXY int VEXAHASpaceExpandResize(const SPACE_INFO *pSpace, const char *szDevice);
VEXA_HA_PROXY int VEXAHADumpDiskConf(void *pReserved);
// The size HA imposes on partition iPartNum (0, 2 or 3) of a disk or
// partition path; 0 for none, also when the function cannot be had.
VEXA_HA_PROXY uint64_t VEXAHAGetPartitionSize(const char *szPath, int iPartNum);
}
