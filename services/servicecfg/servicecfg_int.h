// What the service configuration functions share: the store's folder and
// files, the check of names that become part of a path, the reading of a
// JSON file and the validated reading of a service file, the lookup of the
// config-info table and the object that holds an array.
#pragma once

#include <json-c/json.h>

#include <string>

#include "vexa/servicecfg.h"
#include "vlibc/owner.h"

namespace services::internal {

inline constexpr const char *kServicecfgDir = "/usr/vexa/etc/vexaservice.d";
inline constexpr const char *kServicecfgErrorDir = "/usr/vexa/etc/vexaservice.d/error";
inline constexpr const char *kServicecfgGlobal = "/usr/vexa/etc/vexaservice.d/global.setting";
inline constexpr const char *kServicecfgSuffix = ".cfg";
// The longest path of a service file the store reads or writes.
inline constexpr size_t kServicecfgPathMax = 4094;

inline void JsonPut(json_object *pObj)
{
    json_object_put(pObj);
}
using JsonObject = vlibc::Owned<json_object, JsonPut>;
using PrintBuf = vlibc::Owned<printbuf, printbuf_free>;

// A service or job name that becomes one component of a path, or an
// argument of the init tool: not empty, without a "/" or a "..", and not
// beginning with "-". Names read from the service files are outside text:
// "../x" would read or replace a file outside the store, and "--x" would
// reach the init tool as an option.
bool ServiceNameIsSafe(const char *szName);

// The file of a service: 0 with the path; otherwise the error code to
// record (VLIBC_ERR_BAD_ARGUMENT for a name that is not safe, VEXA_ERR_SERVICECFG_NAME_LONG for a path too long).
int ServicecfgPath(const char *szService, std::string *pPath);

// A JSON file read whole: 0 with its value; otherwise the error code to
// record (VEXA_ERR_SERVICECFG_NO_FILE missing or no regular file, VEXA_ERR_SERVICECFG_UNREADABLE unreadable,
// VEXA_ERR_SERVICECFG_CONTENT no JSON value, "null" included). A FIFO or device is never waited on.
int JsonFileRead(const char *szPath, JsonObject *pOut);

// The texts of an array of the global settings appended to the list: 0, or
// the error code to record (VEXA_ERR_SERVICECFG_CONTENT when the settings cannot be read or are
// no object). Left to the caller to record, so that the engine can go on
// without the settings and without an error in a call that succeeds.
int ServicecfgGlobalListRead(const char *szKey, VLIBC_SZ_LIST **ppList);

// A service file validated against the schema: 0 with its object, or the
// error code to record. The print buffer receives the path, ": " and the
// reason. The code is handed back rather than recorded, so that the walk
// over the store can pass invalid files over without changing the error
// state of a call that succeeds.
int ServicecfgLoad(const char *szPath, printbuf *pPrintBuf, JsonObject *pOut);

// The validated object of a service: 0, or the error code to record.
int ServicecfgServiceLoad(const char *szService, JsonObject *pOut);

// The table's row of a config-info type bit; NULL for a bit without one.
const VEXA_SERVICECFG_CONFIG_INFO *ServicecfgConfigInfoRow(int type);

// The object that holds the row's array: the root itself, or the object
// under the row's holder key; NULL when that is absent or no object.
json_object *ServicecfgHolderGet(json_object *pRoot, const VEXA_SERVICECFG_CONFIG_INFO &row);

} // namespace services::internal
