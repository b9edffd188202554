// The validation of a service file against the schema of the store. Every
// reader of a service goes through it, so that the engine never acts on a
// file that lacks its run key or init jobs.
#include "servicecfg_int.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

// One key of the schema: the object that holds it (the root when none), its
// JSON type, and whether it may be absent. Keys outside the schema are
// allowed and kept.
struct SchemaRow {
    const char *key;
    const char *holder;
    json_type type;
    bool optional;
};

constexpr SchemaRow kSchema[] = {
    {"display_name", nullptr, json_type_string, true},
    {"ip_sensitive", nullptr, json_type_string, true},
    {"mtu_sensitive", nullptr, json_type_string, true},
    {"hostname_sensitive", nullptr, json_type_string, true},
    {"user_controllable", nullptr, json_type_string, true},
    {"support_one_click_enable", nullptr, json_type_string, true},
    {"auto_start", nullptr, json_type_string, false},
    {"volume", "required_resource", json_type_array, true},
    {"share", "required_resource", json_type_array, true},
    {"custom", "required_resource", json_type_array, true},
    {"init_job_map", nullptr, json_type_object, false},
    {"upstart", "init_job_map", json_type_array, false},
    {"sysv", "init_job_map", json_type_array, true},
    {"required_vexaservice", nullptr, json_type_array, true},
    {"conflict_vexaservice", nullptr, json_type_array, true},
    {"firewall_section_map", nullptr, json_type_array, true},
};

// The reason a row refuses the object, appended to the print buffer: false.
bool Refuse(printbuf *pb, const char *format, const char *name)
{
    sprintbuf(pb, format, name);
    return false;
}

bool RowHolds(json_object *root, const SchemaRow &row, printbuf *pb)
{
    json_object *holder = root;
    if (row.holder && !json_object_object_get_ex(root, row.holder, &holder)) {
        return row.optional || Refuse(pb, "required object [%s] is not exist", row.holder);
    }
    if (!json_object_is_type(holder, json_type_object)) {
        return Refuse(pb, "[%s] is not a json type object", row.holder ? row.holder : "root");
    }
    json_object *value = nullptr;
    if (!json_object_object_get_ex(holder, row.key, &value)) {
        return row.optional || Refuse(pb, "required key [%s] not exist", row.key);
    }
    if (!json_object_is_type(value, row.type)) {
        return Refuse(pb, "[%s] json type is not correct", row.key);
    }
    if (row.type == json_type_array && json_object_array_length(value) == 0) {
        return Refuse(pb, "[%s] json array is empty", row.key);
    }
    return true;
}

} // namespace

namespace services::internal {

int ServicecfgLoad(const char *szPath, printbuf *pPrintBuf, JsonObject *pOut)
{
    printbuf_reset(pPrintBuf);
    sprintbuf(pPrintBuf, "%s: ", szPath);
    JsonObject root;
    switch (const int code = JsonFileRead(szPath, &root)) {
    case 0:
        break;
    case VEXA_ERR_SERVICECFG_NO_FILE:
        sprintbuf(pPrintBuf, "not found config file.");
        return code;
    case VEXA_ERR_SERVICECFG_UNREADABLE:
        sprintbuf(pPrintBuf, "not accessable config file.");
        return code;
    default:
        sprintbuf(pPrintBuf, "is not a json format file.");
        return code;
    }
    for (const SchemaRow &row : kSchema) {
        if (!RowHolds(root.get(), row, pPrintBuf)) {
            return VEXA_ERR_SERVICECFG_CONTENT;
        }
    }
    *pOut = std::move(root);
    return 0;
}

} // namespace services::internal

int VLIBServicecfgValidate(const char *szPath, struct printbuf *pPrintBuf)
{
    if (!szPath) {
        if (pPrintBuf) {
            sprintbuf(pPrintBuf, "%s Bad Parameters.", "VLIBServicecfgValidate");
        }
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    PrintBuf own;
    if (!pPrintBuf) {
        own.reset(printbuf_new());
        if (!own) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        pPrintBuf = own.get();
    }
    JsonObject root;
    if (const int code = ServicecfgLoad(szPath, pPrintBuf, &root)) {
        VLIBC_ERR(code);
        return -1;
    }
    return 0;
}
