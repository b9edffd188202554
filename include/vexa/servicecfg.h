// The service configuration store: one JSON file per service under
// "/usr/vexa/etc/vexaservice.d" ("<service>.cfg") with its run key, its init
// jobs, the volumes, shares and custom reasons it needs, the services it
// requires and conflicts with and a few flags; the engine's global settings
// in "global.setting" of the same folder. Files that do not pass the
// validation are moved into its "error" folder by the enumeration, so that
// the engine no longer sees their services.
#pragma once

#include "vlibc/list.h"

struct json_object;
struct printbuf;

enum : int {
    VEXA_ERR_SERVICECFG_NO_FILE = 0x0700,    // the configuration file is missing or no regular file
    VEXA_ERR_SERVICECFG_UNREADABLE = 0x8100, // the configuration file cannot be read
    VEXA_ERR_SERVICECFG_CONTENT = 0x4000,    // no JSON, or JSON that the schema refuses
    VEXA_ERR_SERVICECFG_NAME_LONG = 0xC300,  // the file's path does not fit
};

// The run key `auto_start`.
enum : int {
    VEXA_SERVICE_RUNKEY_YES = 1,   // "yes": enabled
    VEXA_SERVICE_RUNKEY_NO = 2,    // "no": disabled
    VEXA_SERVICE_RUNKEY_PAUSE = 3, // "pause": paused
};

// The arrays of names a service file holds, a bit each (config-info types).
// The resource bits are also the resource types of the service engine.
enum : int {
    VEXA_SERVICECFG_VOLUME = 0x1,    // `volume` under `required_resource`
    VEXA_SERVICECFG_SHARE = 0x2,     // `share` under `required_resource`
    VEXA_SERVICECFG_UPSTART = 0x4,   // `upstart` under `init_job_map`
    VEXA_SERVICECFG_SYSV = 0x8,      // `sysv` under `init_job_map`
    VEXA_SERVICECFG_REQUIRED = 0x10, // `required_vexaservice`
    VEXA_SERVICECFG_CONFLICT = 0x20, // `conflict_vexaservice`
    VEXA_SERVICECFG_FIREWALL = 0x40, // `firewall_section_map`
    VEXA_SERVICECFG_CUSTOM = 0x80,   // `custom` under `required_resource`
};

// The bytes of the buffers the engine reads a file's texts into.
enum : int {
    VEXA_SERVICECFG_RUNKEY_BYTES = 6, // "pause" and its NUL
    VEXA_SERVICECFG_FLAG_BYTES = 32,
};

extern "C" {

// One row of the config-info table: the type bit, the array's key and the
// key of the object that holds it (NULL for the root). The last row has an
// empty key.
typedef struct _tag_VEXA_SERVICECFG_CONFIG_INFO {
    int type;
    const char *szKey;
    const char *szHolder;
} VEXA_SERVICECFG_CONFIG_INFO;

const VEXA_SERVICECFG_CONFIG_INFO *VLIBServicecfgConfigInfoTableGet(void);

// 0 when the file is a valid service file, -1 when not; the print buffer
// (made for the call when NULL) receives the path, ": " and the reason.
int VLIBServicecfgValidate(const char *szPath, struct printbuf *pPrintBuf);

// The validated file's object, owned by the caller (json_object_put), or
// NULL.
struct json_object *VLIBServicecfgRootObjectGet(const char *szService);
// Replaces the service's file with the object: 0 or -1.
int VLIBServicecfgRootObjectSet(const char *szService, struct json_object *pObj);

// A top-level text: 1 copied (cut to the buffer), 0 absent, -1 (VEXA_ERR_SERVICECFG_CONTENT when
// the value is no string).
int VLIBServicecfgStringValueGet(const char *szService, const char *szKey, char *szValue, int cbValue);
// Replaces the top-level key with the text (NULL deletes it): 0 or -1.
int VLIBServicecfgStringValueSet(const char *szService, const char *szKey, const char *szValue);

// VEXA_SERVICE_RUNKEY_*: 0 or -1 (VEXA_ERR_SERVICECFG_CONTENT for another value).
int VLIBServicecfgServiceRunkeyGet(const char *szService, int *pRunkey);
int VLIBServicecfgServiceRunkeySet(const char *szService, int runkey);

// Appends the names of the type's array that the list does not hold yet:
// 0 or -1. An absent array adds nothing.
int VLIBServicecfgConfigInfoGet(const char *szService, int type, VLIBC_SZ_LIST **ppList);
// Replaces the type's array by the list's names in order; an empty or
// missing list deletes the array: 0 or -1.
int VLIBServicecfgConfigInfoSet(const char *szService, int type, const VLIBC_SZ_LIST *pList);
// 1 when the name is in the type's array, 0 when not, -1.
int VLIBServicecfgConfigInfoFind(const char *szService, const char *szName, int type);

// Appends each text element of the object's array under the key that the
// list does not hold yet: the list's count, or -1.
int VLIBServicecfgArrayToList(struct json_object *pObj, const char *szKey, VLIBC_SZ_LIST **ppList);

// The texts of an array of "global.setting": 0 or -1.
int VLIBServicecfgGlobalConfGet(const char *szKey, VLIBC_SZ_LIST **ppslValue);

// Pushes the full paths of the valid service files, in name order, and
// moves invalid ones into the error folder: 0 or -1.
int VLIBServicecfgEnum(VLIBC_SZ_LIST **ppList);

// What a start needs: the services the service requires (directly or not,
// requirements first, without the service) and the conflicting services of
// them all, once their resources were found available. Both lists must
// exist. 0, or -1 (VEXA_ERR_SERVICE_CYCLE, VEXA_ERR_SERVICE_RESOURCE, VEXA_ERR_SERVICE_CONFLICT_IN_SET, with the
// offending names in the lists).
int VLIBServicecfgDependencyGet(const char *szService, VLIBC_SZ_LIST **ppRequired, VLIBC_SZ_LIST **ppConflict);
}
