// The appliance's high-availability library for the simulated appliance,
// placed at "/usr/vexa/vexaha/lib/libvexaha.so" (closedlib_fixture.h). Each
// entry logs its arguments together with the nice value and I/O priority
// the caller runs it at, and answers what "vexaha.answers" scripts:
// "<name>.ret" (default 0) and, for the entries that fill a buffer,
// "<name>.out".
//
// Built in three variants from this file, so that a test can also load a
// library that lacks entries: VEXASIM_HA_ENV_INIT (the set-up entry) and
// VEXASIM_HA_ENTRIES (all the others), both 1 by default.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "double_io.h"
#include "vexa/closed_libs.h"

#ifndef VEXASIM_HA_ENV_INIT
#define VEXASIM_HA_ENV_INIT 1
#endif
#ifndef VEXASIM_HA_ENTRIES
#define VEXASIM_HA_ENTRIES 1
#endif

namespace {

using namespace vexasim::closedlib;

constexpr const char *kLib = "vexaha";

// The line of one call, with the priorities it runs at.
void Call(const std::string &line)
{
    const int nice = getpriority(PRIO_PROCESS, 0);
    const long ioprio = syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, 0);
    Log(kLib, line + Text("\tnice=%d\tioprio=%ld", nice, ioprio));
}

int Ret(const char *szName)
{
    return static_cast<int>(AnswerNumber(kLib, std::string(szName) + ".ret", 0));
}

} // namespace

extern "C" {

#if VEXASIM_HA_ENV_INIT
VEXA_HA_ENV_PATH_INIT HAEnvPathInit;
int HAEnvPathInit(void)
{
    Call("HAEnvPathInit");
    return Ret("HAEnvPathInit");
}
#endif

#if VEXASIM_HA_ENTRIES
VEXA_HA_GET_HEARTBEAT_IF HAGetHeartbeatIF;
VEXA_HA_DRBD_NAME_GET VEXADrbdNameGet;
VEXA_HA_SPACE_CREATE VEXAHASpaceCreate;
VEXA_HA_SPACE_DELETE VEXAHASpaceDelete;
VEXA_HA_SPACE_EXPAND_RESIZE VEXAHASpaceExpandResize;
VEXA_HA_DUMP_DISK_CONF VEXAHADumpDiskConf;
VEXA_HA_GET_PARTITION_SIZE VEXAHAGetPartitionSize;

int HAGetHeartbeatIF(char *szIfname, int cbIfname)
{
    Call(Text("HAGetHeartbeatIF\t%d", cbIfname));
    Fill(szIfname, cbIfname, Answer(kLib, "HAGetHeartbeatIF.out", ""));
    return Ret("HAGetHeartbeatIF");
}

int VEXADrbdNameGet(const SPACE_INFO *pSpace, char *szDevice, int cbDevice)
{
    Call(Text("VEXADrbdNameGet\t%p\t%d", static_cast<const void *>(pSpace), cbDevice));
    Fill(szDevice, cbDevice, Answer(kLib, "VEXADrbdNameGet.out", ""));
    return Ret("VEXADrbdNameGet");
}

// Reports the device it made through its own name lookup, as the library
// does: this call must reach the library's entry, never a caller's function
// of the same name.
int VEXAHASpaceCreate(const SPACE_INFO *pSpace, const char *szDevice)
{
    Call(Text("VEXAHASpaceCreate\t%p\t%s", static_cast<const void *>(pSpace), Shown(szDevice)));
    char made[128] = "";
    VEXADrbdNameGet(pSpace, made, sizeof(made));
    return Ret("VEXAHASpaceCreate");
}

int VEXAHASpaceDelete(const SPACE_INFO *pSpace)
{
    Call(Text("VEXAHASpaceDelete\t%p", static_cast<const void *>(pSpace)));
    return Ret("VEXAHASpaceDelete");
}

int VEXAHASpaceExpandResize(const SPACE_INFO *pSpace, const char *szDevice)
{
    Call(Text("VEXAHASpaceExpandResize\t%p\t%s", static_cast<const void *>(pSpace), Shown(szDevice)));
    return Ret("VEXAHASpaceExpandResize");
}

int VEXAHADumpDiskConf(void *pReserved)
{
    Call(Text("VEXAHADumpDiskConf\t%p", pReserved));
    return Ret("VEXAHADumpDiskConf");
}

uint64_t VEXAHAGetPartitionSize(const char *szPath, int iPartNum)
{
    Call(Text("VEXAHAGetPartitionSize\t%s\t%d", Shown(szPath), iPartNum));
    return AnswerUnsigned(kLib, "VEXAHAGetPartitionSize.ret", 0);
}
#endif
}
