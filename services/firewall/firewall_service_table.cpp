// The built-in firewall services: the system's own services, with fixed
// ports or ports read from the system settings. They carry translation keys
// only; the user interface finds their texts by them.
#include "firewall_int.h"

namespace services::internal {

namespace {

// Marks a missing part: BuiltinServiceGet sees the protocol and allocates no source list. Every
// row except cifs uses it as its source.
constexpr FwBuiltinPorts kNone = {VEXA_FW_PROTO_NONE, nullptr, nullptr};

// The argument type picks the overload, so a part holds either a text or a function. Tcp("23")
// sets szPorts to "23" and leaves fn null.
constexpr FwBuiltinPorts Tcp(const char *szPorts)
{
    return {VEXA_FW_PROTO_TCP, szPorts, nullptr};
}
// The function runs at each enumeration, so a changed port setting takes effect without touching
// the table. When it returns 0, as SecureAdminPortGet does without its key, the service is absent
// from that list.
constexpr FwBuiltinPorts Tcp(FwPortFn fn)
{
    return {VEXA_FW_PROTO_TCP, nullptr, fn};
}
// The text must be digits separated by commas, as FwServicePortsParse accepts nothing else.
constexpr FwBuiltinPorts Udp(const char *szPorts)
{
    return {VEXA_FW_PROTO_UDP, szPorts, nullptr};
}
// Ranges have to come this way: IpcamPortGet pushes "55900-55910", which a fixed text could not
// hold.
constexpr FwBuiltinPorts Udp(FwPortFn fn)
{
    return {VEXA_FW_PROTO_UDP, nullptr, fn};
}
// One code covers both protocols for every port in the text; nfs is the only row that needs it.
constexpr FwBuiltinPorts Both(const char *szPorts)
{
    return {VEXA_FW_PROTO_BOTH, szPorts, nullptr};
}

} // namespace

// The ids are the names that "SYS:" and "RESERVED:" rules are matched against, so renaming one
// makes RuleServiceFilter drop it from rules already stored. Fields run id, support key, port
// forwarding, title section and key, description section and key, source, destination. The nfs row
// thus depends on "supportNFS", has port forwarding at 1, no source part, and opens 111, 2049 and
// 892 for both protocols. Services are pushed in front one by one, so a later row comes earlier in
// the resulting list.
const FwBuiltinRow kFwBuiltinServices[] = {
    {"telnet", nullptr, 1, "firewall", "firewall_service_opt_telnet", "firewall", "firewall_service_desc_telnet", kNone,
     Tcp("23")},
    {"ssh", nullptr, 1, "firewall", "firewall_service_opt_ssh", "firewall", "firewall_service_desc_ssh", kNone,
     Tcp("22")},
    {"dms", nullptr, 1, "firewall", "firewall_service_opt_krm_http", "firewall", "firewall_service_desc_krm_http",
     kNone, Tcp(AdminPortGet)},
    {"dms_https", nullptr, 1, "firewall", "firewall_service_opt_krm_https", "firewall",
     "firewall_service_desc_krm_https", kNone, Tcp(SecureAdminPortGet)},
    {"mysql", "supportmysql", 0, "firewall", "firewall_service_opt_mysql", "firewall", "firewall_service_desc_mysql",
     kNone, Tcp("3306")},
    {"netbkp", "netbkp", 1, "firewall", "firewall_service_opt_netbkp", "firewall", "firewall_service_desc_netbkp",
     kNone, Tcp("873")},
    {"ups_server", "supportups", 0, "tree", "leaf_ups", "firewall", "firewall_service_desc_ups", kNone, Tcp("3493")},
    {"findhostd", nullptr, 0, "firewall", "firewall_service_opt_findhostd", "firewall",
     "firewall_service_desc_findhostd", kNone, Udp("1234,9997,9998,9999")},
    {"http", nullptr, 1, "firewall", "firewall_service_opt_http", "firewall", "firewall_service_desc_http", kNone,
     Tcp("80")},
    {"https", nullptr, 1, "firewall", "firewall_service_opt_https", "firewall", "firewall_service_desc_http", kNone,
     Tcp("443")},
    {"http_extra", nullptr, 1, "firewall", "firewall_service_opt_http_extra", "firewall", "firewall_service_desc_http",
     kNone, Tcp(HttpExtraPortGet)},
    {"https_extra", nullptr, 1, "firewall", "firewall_service_opt_https_extra", "firewall",
     "firewall_service_desc_http", kNone, Tcp(HttpsExtraPortGet)},
    {"webdav_http", nullptr, 1, "tree", "leaf_webdav", "tree", "leaf_webdav", kNone, Tcp(WebDavPortGet)},
    {"webdavs_https", nullptr, 1, "firewall", "firewall_service_opt_https", "tree", "leaf_webdav", kNone,
     Tcp(SecureWebDavPortGet)},
    {"nfs", "supportNFS", 1, "tree", "leaf_nfs", "firewall", "firewall_service_desc_nfs", kNone, Both("111,2049,892")},
    {"cifs", nullptr, 1, "firewall", "firewall_service_opt_smb", "firewall", "firewall_service_desc_smb", Udp("137"),
     Tcp("137,138,139,445")},
    {"afp", nullptr, 1, "network", "apple_subject", "firewall", "firewall_service_desc_afp", kNone, Tcp("548")},
    {"ftp", nullptr, 1, "tree", "leaf_ftp", "firewall", "firewall_service_desc_ftp", kNone, Tcp(FtpPortGet)},
    {"snmp", nullptr, 0, "tree", "leaf_snmp", "firewall", "firewall_service_desc_snmp", kNone, Udp("161")},
    {"surveillance_ipcam", nullptr, 0, "firewall", "firewall_service_opt_upnp_msearch", "firewall",
     "firewall_service_desc_upnp_msearch", kNone, Udp(IpcamPortGet)},
    {"mfp", "supportMFP", 0, "firewall", "firewall_service_opt_mfp", "firewall", "firewall_service_desc_mfp", kNone,
     Tcp(MfpPortGet)},
    {"iscsitrg", "support_iscsi_target", 1, "tree", "leaf_iscsitrg", "tree", "leaf_iscsitrg", kNone,
     Tcp("3260,3261,3262")},
    // These two carry their description key as title key and the reverse.
    {"bonjour", nullptr, 0, "firewall", "firewall_service_desc_bonjour", "firewall", "firewall_service_opt_bonjour",
     kNone, Udp("5353")},
    {"qg82", "kt_qg", 0, "firewall", "firewall_service_desc_qg82", "firewall", "firewall_service_opt_qg82", kNone,
     Udp("19999")},
    {"lpr", nullptr, 0, "firewall", "firewall_service_opt_lpr", "firewall", "firewall_service_desc_lpr", kNone,
     Tcp("515")},
    {"ipp", nullptr, 0, "firewall", "firewall_service_opt_ipp", "firewall", "firewall_service_desc_ipp", kNone,
     Tcp("631")},
};
// Derived from the array, so adding a row needs no other edit. It has to stand here, after the
// definition: the header declares the array without a size, and sizeof cannot be applied to it
// there.
const int kFwBuiltinServiceCount = sizeof(kFwBuiltinServices) / sizeof(kFwBuiltinServices[0]);

} // namespace services::internal
