// The domain user and group lookup databases: after a join the names of
// the users and groups of the domain and of its trusted domains are fetched
// with the Samba tool into one list file per domain
// ("/usr/vexa/etc/private/domain_user.<DOMAIN>", "domain_group.<DOMAIN>")
// by a detached worker, and loaded into two SQLite databases
// (".db.domain_user", ".db.domain_group") with one table per domain.
#pragma once

#include "vexa/plugin.h"
#include "vlibc/list.h"

// The kinds of list.
enum : int {
    VEXA_DOMAIN_UG_USER = 0,
    VEXA_DOMAIN_UG_GROUP = 1,
};

enum : int {
    VEXA_DOMAIN_UG_MAX_DOMAINS = 2048,
};

extern "C" {

// Starts a worker that fetches the lists of the domain (NULL: every domain
// of the trusted-domain list) and rebuilds the database; nothing when one
// of that kind runs already. 0 started or running; -1.
int VLIBWinsRefreshUser(const char *szDomain);
int VLIBWinsRefreshGroup(const char *szDomain);
int WinsRefreshDomainUG(int iType, const char *szDomain);
// The worker's body: fetches each domain's list in a child of its own and
// builds the database. 0; -1.
int VLIBWinsGetDomainUG(int iType, VLIBC_SZ_LIST **ppListDomain);
// Builds the database of the kind from the list files, replacing the old
// one whole: 0; -1.
int VLIBWinsBuildDomainDb(int iType);
// Runs the plug-ins' stage (VEXA_PLUGIN_PRE or VEXA_PLUGIN_POST) of a
// rebuild: the action's result, -1.
int WinsDomainUGPluginRun(int stage, PVEXA_PLUGIN pPlugin, int iType, int result);
// 0 when the file exists and is not empty, else -1.
int DomainListFileCheck(const char *szPath);
}
