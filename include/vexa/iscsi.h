// iSCSI: the section names of an iSCSI target configuration file (one
// section per target or LUN), and one task of the LUN backup task file
// "/usr/vexa/etc/lunbkp/lunbkptask.conf" (guarded by lock_lunbkptask).
#pragma once

#include "vlibc/list.h"

// Destinations of a LUN backup task.
enum : int {
    VEXA_LUNBKP_DEST_NONE = 0, // none, or not one of the known words
    VEXA_LUNBKP_DEST_NETWORK = 1,
    VEXA_LUNBKP_DEST_INTERNAL = 2,
    VEXA_LUNBKP_DEST_EXTERNAL = 3,
};

extern "C" {

// One LUN backup task as the task file holds it.
typedef struct _tag_VEXA_LUNBKP_TASK {
    char lunname[256];
    char full_path[4095];
    char backup_user[1024];
    char last_bkp_time[24];
    char bkp_server[256];
    char bkp_ip[20];
    char server_passwd[1024]; // the backup server's password as the file stores it
    int last_bkp_result;
    int stage;
    int dest_type; // VEXA_LUNBKP_DEST_*
    long long lunsize;
    int schedule_id;
} VEXA_LUNBKP_TASK;

// The number of sections of the file with a new list of their names; 0 and
// no list when the file is not a regular file; -1.
int VLIBIscsiConfSectionEnum(const char *szFile, VLIBC_SZ_LIST **ppList);
// Reads the task's section into the record: the number of its keys (0, the
// record untouched, when the file or the section does not exist), or -1.
int VLIBIscsiLunbkpTaskconfigGet(const char *szTask, VEXA_LUNBKP_TASK *pTask);
}
