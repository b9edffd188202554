// The built-in services that keep their data in a folder reached through a
// link under "/var/services": each one's fixed description, completed with
// what the model supports and where its link points now.
#pragma once

enum : int {
    VEXA_ERR_SERVICE_LINK_NOT_LINK = 0xE200, // the service's link path is no symbolic link
};

// Service ids of VLIBServiceSettingGet.
enum : int {
    VEXA_SERVICE_SETTING_WEB = 1,
    VEXA_SERVICE_SETTING_PHOTO = 2,
    VEXA_SERVICE_SETTING_NETBKP = 3,
    VEXA_SERVICE_SETTING_DOWNLOAD = 4,
    VEXA_SERVICE_SETTING_VIDEO = 5,
    VEXA_SERVICE_SETTING_MUSIC = 6,
    VEXA_SERVICE_SETTING_MYSQL = 7,
    VEXA_SERVICE_SETTING_SPOOL = 8,
    VEXA_SERVICE_SETTING_SURVEILLANCE = 9,
    VEXA_SERVICE_SETTING_HOMES = 10,
    VEXA_SERVICE_SETTING_PGSQL = 11,
};

// Where a service's link should point (VEXA_SERVICE_SETTING.linkKind).
enum : int {
    VEXA_SERVICE_LINK_AT_NAME = 0,  // "@<name>"
    VEXA_SERVICE_LINK_SHARE = 1,    // the share of the service's name
    VEXA_SERVICE_LINK_DATABASE = 2, // "@database/<name>"
};

extern "C" {

typedef struct _tag_VEXA_SERVICE_SETTING {
    int id;
    int linkUsable;         // the link's target is an existing folder
    char szName[52];        // service and share name
    char szLinkPath[104];   // the link under "/var/services"
    char szLinkValue[52];   // where the link points now
    char szVolumePath[52];  // the volume root of that target
    char szLinkTarget[128]; // where it should point, by linkKind
    int supported;          // the model supports the service
    int linkKind;           // VEXA_SERVICE_LINK_*
    int valueA;             // carried values of the table; B is 4 on a
    int valueB;             // model without internal disks
    int valueC;
    int onExternalVolume; // the target lies on a USB or eSATA volume
} VEXA_SERVICE_SETTING;

// Fills the record of the service: 1 when its link points at an existing
// folder, 0 when not or the link is missing; -1 (VLIBC_ERR_BAD_ARGUMENT for an id outside
// 1..11 or NULL, VEXA_ERR_SERVICE_LINK_NOT_LINK when the link path is no link).
int VLIBServiceSettingGet(int id, VEXA_SERVICE_SETTING *pSetting);
// The target of the link and its volume root: 1 when the target is an
// existing folder; 0 when not, when the link is missing or the target has
// no volume root; -1 (VLIBC_ERR_BAD_ARGUMENT, VEXA_ERR_SERVICE_LINK_NOT_LINK, VLIBC_ERR_BUFFER_TOO_SMALL a target
// longer than the buffer, VLIBC_ERR_CHILD).
int VLIBServiceVolumeGetbyLink(const char *szLinkPath, char *szTarget, int cbTarget, char *szVolume, int cbVolume);
}
