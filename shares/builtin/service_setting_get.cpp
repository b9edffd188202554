// One built-in service's data folder: the table row completed from the
// model, the share database and the service's link.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "vexa/builtin.h"
#include "vexa/share.h"
#include "vexa/volume.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

struct ServiceRow {
    // Must be the row's position plus one, because VLIBServiceSettingGet takes row id - 1 without
    // a search.
    int id;
    const char *name;
    const char *linkPath;
    // Set to 1 for a service that needs no key; a key can only raise 0 to 1, so none turns such a
    // service off.
    int supported;
    int linkKind;
    int a, b, c;
    const char *supportKeys[3];
};

// Column B of the download service differs: 13.
constexpr ServiceRow kServices[] = {
    {1, "web", "/var/services/web", 0, VEXA_SERVICE_LINK_SHARE, 1, 1, 0, {"supportweb"}},
    {2, "photo", "/var/services/photo", 0, VEXA_SERVICE_LINK_SHARE, 1, 1, 0, {"supportphoto", "supportmediaservice"}},
    {3, "VavAzidir", "/var/services/VavAzidir", 0, VEXA_SERVICE_LINK_SHARE, 1, 1, 0, {"netbkp"}},
    {4, "download", "/var/services/download", 0, VEXA_SERVICE_LINK_AT_NAME, 1, 13, 0, {"support_download"}},
    {5, "video", "/var/services/video", 0, VEXA_SERVICE_LINK_SHARE, 1, 1, 0, {"supportmediaservice"}},
    {6,
     "music",
     "/var/services/music",
     0,
     VEXA_SERVICE_LINK_SHARE,
     1,
     1,
     0,
     {"supportmediaservice", "support_audio", "supportitunes"}},
    {7, "mysql", "/var/services/mysql", 0, VEXA_SERVICE_LINK_DATABASE, 1, 1, 0, {"supportmysql"}},
    {8, "spool", "/var/services/printer", 1, VEXA_SERVICE_LINK_AT_NAME, 0, 1, 0, {}},
    {9, "surveillance", "/var/services/surveillance", 0, VEXA_SERVICE_LINK_SHARE, 1, 1, 0, {"supportsurveillance"}},
    {10, "homes", "/var/services/homes", 1, VEXA_SERVICE_LINK_SHARE, 0, 1, 0, {}},
    {11, "pgsql", "/var/services/pgsql", 1, VEXA_SERVICE_LINK_DATABASE, 1, 1, 0, {}},
};

bool DefaultIsYes(const char *szKey)
{
    char value[8];
    return VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, szKey, value, sizeof(value), 0) > 0 &&
           strcasecmp(value, "yes") == 0;
}

// Fills szLinkTarget by kind: mysql gives "@database/mysql", download gives "@download", and a
// share service gives a bare share name.
void LinkTarget(VEXA_SERVICE_SETTING &s)
{
    switch (s.linkKind) {
    case VEXA_SERVICE_LINK_SHARE: {
        // The share keeps the spelling its owner gave it.
        vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
        // A service without a stored share is a normal case that falls back to the table name, so
        // the error code from before the lookup is put back and the miss does not reach the
        // caller.
        const int saved = VLIBCErrorCodeGet();
        const bool stored = VEXAShareGet(s.szName, share.ptr()) == 0;
        VLIBCErrorCodeSet(saved);
        std::snprintf(s.szLinkTarget, sizeof(s.szLinkTarget), "%s", stored ? share.get()->szName : s.szName);
        break;
    }
    case VEXA_SERVICE_LINK_DATABASE:
        std::snprintf(s.szLinkTarget, sizeof(s.szLinkTarget), "@database/%s", s.szName);
        break;
    default:
        std::snprintf(s.szLinkTarget, sizeof(s.szLinkTarget), "@%s", s.szName);
        break;
    }
}

} // namespace

// Returns what VLIBServiceVolumeGetbyLink returns: 1, 0 or a negative value; on a negative one the
// table and support fields are already filled.
int VLIBServiceSettingGet(int id, VEXA_SERVICE_SETTING *pSetting)
{
    VLIBC_CHECK_ARG(1 <= id && id <= static_cast<int>(std::size(kServices)), -1);
    VLIBC_CHECK_ARG(((void *)0) != pSetting, -1);
    const ServiceRow &row = kServices[id - 1];
    VEXA_SERVICE_SETTING &s = *pSetting;
    // Fields that later steps may pass over, such as linkUsable and onExternalVolume, start at 0.
    std::memset(&s, 0, sizeof(s));
    s.id = row.id;
    std::snprintf(s.szName, sizeof(s.szName), "%s", row.name);
    std::snprintf(s.szLinkPath, sizeof(s.szLinkPath), "%s", row.linkPath);
    s.supported = row.supported;
    s.linkKind = row.linkKind;
    s.valueA = row.a;
    // When VLIBCConfMaxdisksGet gives 0, 4 replaces the row's number, the 13 of download included.
    s.valueB = VLIBCConfMaxdisksGet() == 0 ? 4 : row.b;
    s.valueC = row.c;
    LinkTarget(s);
    // One key set to yes is enough: photo is supported through "supportmediaservice" even when
    // "supportphoto" says no. Slots a row leaves out are null.
    for (const char *key : row.supportKeys) {
        if (key && DefaultIsYes(key)) {
            s.supported = 1;
        }
    }
    const int rc = VLIBServiceVolumeGetbyLink(s.szLinkPath, s.szLinkValue, sizeof(s.szLinkValue), s.szVolumePath,
                                              sizeof(s.szVolumePath));
    if (rc < 0) {
        return rc;
    }
    s.linkUsable = rc == 1 ? 1 : 0;
    if (s.szVolumePath[0]) {
        // Cleared so that the code logged below comes from this parse and not from an earlier
        // call.
        VLIBCErrorCodeSet(0);
        VOL_PATH_INFO info;
        // A path that cannot be parsed is only logged; the setting is still returned, with
        // onExternalVolume at 0.
        if (VEXAVolumeRootPathParse(s.szVolumePath, &info) != 0) {
            VLIBC_LOG("Failed to check volume type: path=[%s], vexaerr=0x%04X", s.szVolumePath,
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
        } else if (info.kind == VOL_PATH_KIND_USB || info.kind == VOL_PATH_KIND_SATA) {
            s.onExternalVolume = 1;
        }
    }
    return rc;
}
