// Moving the Samba service into a Windows domain and back to a workgroup:
// the join request, the ADS (Kerberos) and RPC join stages with the files
// they write ("/usr/vexa/etc/smb.ads" for one attempt, "/etc/krb5.conf",
// the "[global]" section of smb.conf) and the discovery of the realm, the
// domain controllers and the domain's NetBIOS name.
//
// The administrator's password reaches the Samba and Kerberos tools on
// their standard input only, never on a command line.
#pragma once

enum : int {
    VEXA_WIN_JOIN_DC_LIST_SIZE = 128,
    VEXA_WIN_JOIN_KDC_LIST_SIZE = 8196,
    VEXA_WIN_JOIN_FQDN_SIZE = 256,
    VEXA_WIN_JOIN_NETBIOS_SIZE = 128,
    VEXA_WIN_HOSTNAME_SIZE = 64,
};

// The modes of a request.
enum : int {
    VEXA_WIN_JOIN_WORKGROUP = 0, // leave the domain, use a workgroup
    VEXA_WIN_JOIN_DOMAIN = 1,    // join, and rebuild the domain user and group lists
};

// What WINIAdsJoin gives besides 0 and -1: the join failed in a way the RPC
// join cannot mend (the controller's port 445 does not answer).
enum : int { VEXA_WIN_JOIN_ABORT = -2 };

extern "C" {

// A join or leave request; the same layout is the join's context.
typedef struct _tag_VEXA_WIN_JOIN {
    int mode;                                       // VEXA_WIN_JOIN_WORKGROUP, or any other value to join
    int keepServices;                               // 1: samba, nmbd and winbindd keep running
    char *szName;                                   // domain (DNS or NetBIOS form) or workgroup name
    char *szUser;                                   // administrator, optionally "DOMAIN\\user" or "user@realm"
    char *szPassword;                               // administrator's password
    char szDCList[VEXA_WIN_JOIN_DC_LIST_SIZE];      // controllers, "," between; "*" asks for discovery
    char szKdcList[VEXA_WIN_JOIN_KDC_LIST_SIZE];    // KDCs found during the join
    char szFQDN[VEXA_WIN_JOIN_FQDN_SIZE];           // the realm
    char szNetbiosName[VEXA_WIN_JOIN_NETBIOS_SIZE]; // the domain's NetBIOS name (workgroup)
} VEXA_WIN_JOIN;

// Joins the domain or (mode 0) leaves for the workgroup of the request.
// The configuration files are backed up first and put back when the join
// fails; lock_win is held throughout; progress and the first problem are
// kept in "/var/log/winlock.state". 0; -1.
int VEXAWinJoin1(const VEXA_WIN_JOIN *pRequest);

// ---- Stages --------------------------------------------------------------

// The ADS join: 0 joined; -1 (the RPC join may follow); VEXA_WIN_JOIN_ABORT.
int WINIAdsJoin(VEXA_WIN_JOIN *pJoin);
// The RPC (NT4) join: 0; -1.
int WININt4Join(VEXA_WIN_JOIN *pJoin);
// Rewrites "[global]" of smb.conf for an ADS join, an RPC join or (mode 0)
// a workgroup, under lock_smb: 0; -1 (also when there is no "[global]").
int ErrWINISmbConfModify1(VEXA_WIN_JOIN *pJoin, int blAds, int blLdapSigning);
// The ADS join and the "[global]" rewrite: 0; -1.
int WINIAdsJoinSetConf(VEXA_WIN_JOIN *pJoin, int blLdapSigning);
// Writes smb.ads and runs the Samba tool's join, retrying a failed ADS join
// against each valid controller of the list from its end: 0; -1.
int WINICheckAndJoinDomain(VEXA_WIN_JOIN *pJoin, int blAds, int blLdapSigning);
// The Kerberos login of the administrator (krb5.conf written first); its
// exit status decides: 0; -1.
int WINIDoKrb5Login(VEXA_WIN_JOIN *pJoin, int blExplicitList);
// Writes "/etc/krb5.conf": 1; -1.
int VLIBWinsCreateKrb5Conf(VEXA_WIN_JOIN *pJoin, int blExplicitList, int blKdcLookup);

// ---- Discovery -------------------------------------------------------------

// The realm from the ADS information query into szFQDN: 0; -1.
int WINIGetRealm(VEXA_WIN_JOIN *pJoin);
// The ADS information query against each address of the comma list until
// one answers ("adsinfo" keeps the answer): 0; -1.
int WINIAdsInfoGet(const char *szList);
// The domain's NetBIOS name from the NetBIOS node status of each address
// of the list (and the workgroup file written): 0; -1.
int WINIWorkgroup(char *szWorkgroup, int cbWorkgroup, const char *szList);
// The name of the workgroup file: 0; -1 (VLIBC_ERR_CHILD).
int WINIReadADSWorkgroup(char *szWorkgroup, int cbWorkgroup);
// The LDAP servers of the domain into "kdc_ip": 1 found; 0.
int VEXAWinISearchLDAP(const char *szName);
// This host's NetBIOS name (VEXA_WIN_HOSTNAME_SIZE bytes): 0; -1.
int WINIGetHostName(char *szHostName);
// 1 when the domain's NetBIOS name is this host's (any case), else 0.
int WINICheckHostNameConflict(const char *szNetbiosName);
// 1 when this host's name in the realm resolves only to addresses of
// other hosts; 0 when it does not resolve or one address is ours; -1.
int CheckDNSHostConflict(const char *szFQDN);
}
