// The Samba service's global settings and the domain state: the
// administrator's advanced options in the "[global]" section of
// "/usr/vexa/etc/smbinfo.conf" read and written as one record, and the small
// questions the share and domain code asks of the "[global]" section of
// "/usr/vexa/etc/smb.conf" (is a domain joined, is it an ADS domain, what is
// the workgroup) and of the network interfaces.
#pragma once

#include "vlibc/hash.h"
#include "vlibc/list.h"

enum : int {
    VEXA_ERR_WINS_KEY_STORE = 0x2A00, // an option could not be stored in the section
};

// The option groups of VLIBWinsSetAdvConf.
enum : int {
    VEXA_WINS_ADVCONF_FILE_SHARING = 1,
    VEXA_WINS_ADVCONF_DOMAIN = 2,
    VEXA_WINS_ADVCONF_ALL = 3,
};

enum : int { VEXA_WINS_TEXT_SIZE = 1024 };

extern "C" {

// The advanced SMB options; every flag is 0 or 1.
typedef struct _tag_VEXA_WIN_ADVCONF {
    int followSymlinks;        // "follow symlinks"
    int wideLinks;             // "wide links" (and "allow insecure widelinks")
    int msdfsRoot;             // "msdfs root"
    int logLevel;              // "log level"
    int enableVetoFiles;       // "enable veto files"
    char szVetoFiles[VEXA_WINS_TEXT_SIZE]; // "veto files"
    int serverSigning;         // "server signing"
    int vfsDirsort;            // "vfs objects" "dirsort"
    int enableNt4Enum;         // "enable nt4 enum"
    int resetOnZeroVc;         // "reset on zero vc"
    int advancedDomainOption;  // "advanced_domain_option"
    int winbindExpandGroups;   // "winbind expand groups", 1 to 99
    char szRegisterNic[VEXA_WINS_TEXT_SIZE]; // "register nic": interface names joined with ","
    int unixMasks;             // "directory mask" "0755" and "create mask" "0744"
} VEXA_WIN_ADVCONF;

// Zeroes the record and fills it from smbinfo.conf's "[global]" when that
// section has pairs: 0; -1 (0x0D00).
int VLIBWinsGetAdvConf(VEXA_WIN_ADVCONF *pConf);
// Writes the options of the groups of kind (VEXA_WINS_ADVCONF_*) into
// smbinfo.conf's "[global]", keeping its other keys and the file's other
// sections: 0; -1 (0x0D00 also for a text that cannot stand in the file,
// 0x2A00, or the section writer's code; the file is then unchanged).
int VLIBWinsSetAdvConf(const VEXA_WIN_ADVCONF *pConf, int kind);
// Keeps in the list only the names of existing interfaces: how many, or -1.
int VLIBWinsCheckNic(VLIBC_SZ_LIST *pList);
// The realm (ADS) or the workgroup of smb.conf in the buffer, cut to fit;
// *pJoined 1 when a domain is joined; *pEnabled (when asked) 1 when the
// Samba service is enabled. 0; -1.
int WINIQuery1(char *szBuf, int cbBuf, int *pJoined, int *pEnabled);
// 1 when smb.conf's first "security" line says "ads", else 0.
int WINIIsAds(void);
// smb.conf's workgroup: 0; -1.
int VLIBWinsWorkgroupGet(char *szBuf, int cbBuf);
// Removes the keys that begin with ";" or "#": how many, or -1.
int VLIBWinsTrimMarkElements(VLIBC_SZ_HASH *pHash);

}
