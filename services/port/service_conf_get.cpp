// One port definition file: its [global] section and every service section
// that reads well. A bad section is logged and left out; a file without a
// single good service section is refused whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port_int.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace services::internal;

namespace {

// The [global] section into the file record; a section that cannot be read
// leaves the defaults. False when a setting key does not fit its field.
bool ReadGlobal(const char *szPath, VEXA_SERVICE_CONF *pConf)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(512));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate for service, vexaerr=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    const int pairs = VLIBCFileGetSection(szPath, "global", hash.ptr());
    // A failed read still returns true, so the service sections of the file can be used with
    // version 1 and empty setting keys.
    if (pairs < 0) {
        VLIBC_LOG(
            "Failed to VLIBCFileGetSection, file: %s, section name: global, nHashRecords: %d, vexaerr=" VLIBC_ERR_SUFFIX,
            szPath, pairs, VLIBC_ERR_ARGS);
        return true;
    }
    if (const char *version = VLIBCSzHashGetValue(hash.get(), "version")) {
        // atoi gives 0 for a text without a leading number, and that replaces the default 1 set by
        // the caller.
        pConf->version = atoi(version);
    }
    const char *support = VLIBCSzHashGetValue(hash.get(), "support_key");
    const char *run = VLIBCSzHashGetValue(hash.get(), "run_key");
    // A result as large as the field means the key was cut. The field then holds the cut text, so
    // the false result must make the caller drop the record.
    if ((support && snprintf(pConf->szSupportKey, sizeof(pConf->szSupportKey), "%s", support) >=
                        static_cast<int>(sizeof(pConf->szSupportKey))) ||
        (run &&
         snprintf(pConf->szRunKey, sizeof(pConf->szRunKey), "%s", run) >= static_cast<int>(sizeof(pConf->szRunKey)))) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Setting key too long in [global] of %s, vexaerr=" VLIBC_ERR_SUFFIX, szPath, VLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

} // namespace

// Lists the section names, reads each section into a new file record and links that record at the
// head of *ppList. On failure the caller's list is unchanged.
extern "C" int VLIBServiceConfGet(const char *szPath, VEXA_SERVICE_CONF **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);

    vlibc::OwnedList names(VLIBCSzListAlloc(0));
    if (!names) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate for service, vexaerr=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const int count = VLIBCFileEnumSection(szPath, names.ptr());
    if (count <= 0) {
        // Only an empty file sets its error here; for a negative count the error code is left as
        // it stands.
        if (count == 0) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        }
        VLIBC_LOG("Failed to VLIBCFileEnumSection %s(ret: %d) or 0 section, vexaerr=" VLIBC_ERR_SUFFIX, szPath, count,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    // This catches the simplest file without services early, with a message of its own. A file
    // with more sections, none of them a good service, is caught by the count after the loop.
    if (count == 1 && strcmp(VLIBCSzListGet(names.get(), 0), "global") == 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Configure file format error! (file: %s) Only [global] section, you should add at least one service "
                  "section in the file. vexaerr=" VLIBC_ERR_SUFFIX,
                  szPath, VLIBC_ERR_ARGS);
        return -1;
    }

    // The owner frees the record with VLIBServiceConfFree on an early return, including sections
    // already attached. Zeroed memory gives that function null links to stop at while the record
    // is half filled.
    vlibc::Owned<VEXA_SERVICE_CONF, VLIBServiceConfFree> conf(
        static_cast<VEXA_SERVICE_CONF *>(calloc(1, sizeof(VEXA_SERVICE_CONF))));
    if (!conf) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate for service, vexaerr=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The default has to be set before the loop, because ReadGlobal may overwrite it.
    conf.get()->version = 1;
    int services = 0;
    for (int i = 0; i < count; ++i) {
        const char *name = VLIBCSzListGet(names.get(), i);
        // A badly named section is skipped without failing the file, and the check comes before
        // the name is used to read anything.
        if (!ServiceConfSectionNameOk(name)) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG("Section name format error (File: %s, Section Name: [%s])! It can not be empty, and just can "
                      "composed of a~z, 0~9, `-`, '_', vexaerr=" VLIBC_ERR_SUFFIX,
                      szPath, name, VLIBC_ERR_ARGS);
            continue;
        }
        if (strcmp(name, "global") == 0) {
            // Unlike a bad service section, a failure here refuses the whole file, even when good
            // services were read before it; the owner then frees them.
            if (!ReadGlobal(szPath, conf.get())) {
                return -1;
            }
            continue;
        }
        // Each good section is linked at the head, so pSections ends up in the reverse of the
        // order in which the names were listed.
        if (VLIBServiceConfSectionGet(szPath, name, &conf.get()->pSections) == 0) {
            ++services;
        }
    }
    // With the sections global, a good web and a bad mail, services is 1 and the file is kept with
    // web alone. Were web bad too, it would be 0 and the file refused.
    if (services == 0) {
        VLIBC_LOG("Get service section fail. (file: %s), vexaerr=" VLIBC_ERR_SUFFIX, szPath, VLIBC_ERR_ARGS);
        return -1;
    }
    // Nothing can fail from here on. release hands the record to the caller's list, so the owner
    // no longer frees it.
    conf.get()->next = *ppList;
    *ppList = conf.release();
    return 0;
}
