// What the engine's functions share: the service that is never switched,
// string lists made and filled once per name, the depth-first walk over the
// requirements in both directions, the installed share test, and the two
// job steps that start and restart a service's init jobs.
#pragma once

#include "vexa/service.h"
#include "vlibc/owner.h"

namespace services::internal {

// The service that stands for the system itself: it is never started,
// stopped, restarted, paused or resumed.
inline constexpr const char *kSystemService = "system";

// The reason the network-service switch pauses services by.
inline constexpr const char *kNetServiceReason = "sdk-net-service";

// False, with the error recorded (0x0D00), for a missing name or "system".
bool ServiceIsSwitchable(const char *szService);
// The status of a service that may be switched: 0, or -1 for a service
// that may not be (0x0D00) or whose status cannot be had.
int ServiceSwitchableStatus(const char *szService, int *pStatus);

// A new empty list; an owner without a list when none can be made (0x0200
// recorded).
vlibc::OwnedList ServiceListNew();
// Pushes the name unless the list holds it already: 0 or -1.
int ServiceListAdd(VLIBC_SZ_LIST **ppList, const char *szName);

// The two directions of the depth-first walk: the services a service
// requires, and the services that require it.
enum class ServiceWalkDirection { Required, Dependents };

// Appends to the list every service reached from the service in the
// direction, each after those reached from it in turn, each once; the
// service itself is not appended. 0, or -1; on a cycle the list is replaced
// by the path into it and 0xE900 recorded.
int ServiceWalk(const char *szService, ServiceWalkDirection direction, VLIBC_SZ_LIST **ppList);

// The share test installed by the library above, or NULL.
VEXA_SERVICE_SHARE_AVAILABLE_FN ServiceShareAvailableGet();

// The start of a service's jobs: every job that is not a brand-new
// start-stop job is started (upstart jobs, then sysv scripts, in list
// order), then the brand-new ones are restarted. 0, or -1 at the first
// failure.
int InitJobStart(const VLIBC_SZ_LIST *pUpstart, const VLIBC_SZ_LIST *pSysv);
// Every upstart job stopped, then every sysv script, then InitJobStart.
int InitJobRestart(const VLIBC_SZ_LIST *pUpstart, const VLIBC_SZ_LIST *pSysv);

} // namespace services::internal
