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
    VEXA_ERR_WINS_KEY_STORE = 0x2A00,      // an option could not be stored in the section
    VEXA_ERR_WINS_NOT_OWN_DOMAIN = 0x0F00, // the domain is not this host's workgroup
    VEXA_ERR_WINS_NO_SID = 0xDB00,         // the domain's SID cannot be had
    VEXA_ERR_WINS_SID_TOO_LONG = 0x2900,   // the SID does not fit the buffer
    VEXA_ERR_WINS_EMPTY_FILE = 0x0A00,     // an address file is empty
    VEXA_ERR_WINS_ADDRESS_LONG = 0x1100,   // an address does not fit its buffer
    VEXA_ERR_WINS_BAD_NAME = 0x4000,       // a name from the domain is unfit for the files
};

// The size of the buffer of VLIBWinsGetPdcIp.
enum : int { VEXA_WINS_PDC_IP_SIZE = 16 };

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
    int followSymlinks;                      // "follow symlinks"
    int wideLinks;                           // "wide links" (and "allow insecure widelinks")
    int msdfsRoot;                           // "msdfs root"
    int logLevel;                            // "log level"
    int enableVetoFiles;                     // "enable veto files"
    char szVetoFiles[VEXA_WINS_TEXT_SIZE];   // "veto files"
    int serverSigning;                       // "server signing"
    int vfsDirsort;                          // "vfs objects" "dirsort"
    int enableNt4Enum;                       // "enable nt4 enum"
    int resetOnZeroVc;                       // "reset on zero vc"
    int advancedDomainOption;                // "advanced_domain_option"
    int winbindExpandGroups;                 // "winbind expand groups", 1 to 99
    char szRegisterNic[VEXA_WINS_TEXT_SIZE]; // "register nic": interface names joined with ","
    int unixMasks;                           // "directory mask" "0755" and "create mask" "0744"
} VEXA_WIN_ADVCONF;

// Zeroes the record and fills it from smbinfo.conf's "[global]" when that
// section has pairs: 0; -1 (VLIBC_ERR_BAD_ARGUMENT).
int VLIBWinsGetAdvConf(VEXA_WIN_ADVCONF *pConf);
// Writes the options of the groups of kind (VEXA_WINS_ADVCONF_*) into
// smbinfo.conf's "[global]", keeping its other keys and the file's other
// sections: 0; -1 (VLIBC_ERR_BAD_ARGUMENT also for a text that cannot stand in the file,
// VEXA_ERR_WINS_KEY_STORE, or the section writer's code; the file is then unchanged).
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

// ---- The joined domain: "/usr/vexa/etc/private" ------------------------

// The key of "domain_info": the reader's result (length + 1, 0 absent), -1.
int VLIBWinsDomainInfoGet(const char *szKey, char *szValue, int cbValue);
// Writes the key with the formatted value (at most 1023 bytes, one line):
// 0; -1.
int VLIBWinsDomainInfoSet(const char *szKey, const char *szFormat, ...) __attribute__((format(printf, 2, 3)));
// 1 when the server key is present and its time key absent or at most 30
// seconds old (the server in the buffer); 0 otherwise; -1.
int VLIBWinsDomainInfoDCGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC);
// 1 with the joined domain's SID; 0 when no domain is joined or Samba is
// disabled; -1 (VEXA_ERR_WINS_NO_SID, VEXA_ERR_WINS_SID_TOO_LONG).
int VLIBWinsDomSidGet(char *szSID, int cbSID);
// The DNS name of a trusted domain, and the reverse, from
// "trust_domain_info" (ADS only): 0; -1 (VLIBC_ERR_NOT_SUPPORTED without trusted domains).
int VLIBWinsTrustDomainFQDNGet(const char *szDomain, char *szFQDN, int cbFQDN);
int VLIBWinsTrustDomainNameGet(const char *szFQDN, char *szDomain, int cbDomain);
// 1 when the name is this host's workgroup (any case); else 0 (VEXA_ERR_WINS_NOT_OWN_DOMAIN).
int VLIBWinsIsOwnDomain(const char *szDomain);
// Rewrites "trust_domain_info" and "domain_list" from winbind: the own
// domain and the trusted domains whose machine-account login works. Does
// nothing while a user or group list is being built. 0; -1.
int VLIBWinsTrustDomainRefresh(void);
// Pushes the domains of "domain_list" (refreshed first when missing): 0; -1.
int VLIBWinsGetAllTrustDomain(VLIBC_SZ_LIST **ppListTrust);
// Always 1: trusted domains are always covered.
int VLIBWinsIsEnableTrustDomain(void);
// "enabletrustdomain" of the system settings: 0; -1.
int VLIBWinsEnableTrustDomainSet(int on);
// 1 with the valid addresses of "kdc_ip" joined with ","; -1.
int VEXAWinIGetKDCIP(char *szKdcIp, int cbKdcIp);
// 1 with the address of "pdc_ip" (port cut off) in the buffer of
// VEXA_WINS_PDC_IP_SIZE bytes; 255 when the file is empty (VEXA_ERR_WINS_EMPTY_FILE) or the
// address too long (VEXA_ERR_WINS_ADDRESS_LONG); -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OPEN).
int VLIBWinsGetPdcIp(char *szPdcIp);
// The account winbind uses, as the Samba tool keeps it: 0 (the password
// empty when none is stored); -1.
int VLIBWinsGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPassword, int cbPassword);

// ---- The join's record of progress: "/var/log/winlock.state" -----------

// Writes the stage's message; the first message other than "start" or
// "success" is also kept as "winstate_func" and "winstate_error". 0; -1.
int VLIBWinsState1Set(const char *szKey, const char *szValue);

// ---- Domain mode of the other services ---------------------------------

// "/etc/nsswitch.conf" for domain mode: "winbind" on (1) or off the
// "passwd", "shadow" and "group" lines, "ldap" after it. 0; -1.
int VLIBWinsNsswitchSet(int on);
// "domainjoined" of the system settings, and winbindd started (or, while
// paused for a reason, set to start) or stopped with it. 0; -1.
int VLIBWinsDomainJoinedSet(int joined);
// Stores the account winbind uses through the Samba tool; the password on
// its standard input. 0; -1.
int VLIBWinsSetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword);
}
