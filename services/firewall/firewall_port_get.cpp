// The port functions of the built-in services whose ports are settings of
// the system: each reads its keys from "/etc/vexainfo.conf" and lists the
// port strings that the firewall opens for the service.
#include <strings.h>

#include <cstdio>
#include <string_view>

#include "firewall_int.h"
#include "port/port_int.h"
#include "vexa/ftputil.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace services::internal {

namespace {

// Settings of ports are short: a longer value is no port.
constexpr int kValueBytes = 16;

struct Setting {
    int got = 0; // 1 with a non-empty value, 0 absent or empty, -1 unreadable
    char value[kValueBytes] = {};
};

Setting Read(const char *szKey)
{
    Setting s;
    const int ret = VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, s.value, sizeof(s.value), 0);
    s.got = ret < 0 ? -1 : (ret > 1 ? 1 : 0);
    return s;
}

#define FW_READ_FAILED(what)                                                                                           \
    VLIBC_LOG("Failed to get val of '%s', errno=0x%X", what, static_cast<unsigned>(VLIBCErrorCodeGet()))

// Pushes the port, which must be a port number: 1, or -1.
int PushPort(VLIBC_SZ_LIST **ppList, const char *szPort)
{
    int port = 0;
    if (!PortNumberParse(szPort, &port)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("illegal ports number, port=%s", szPort);
        return -1;
    }
    return VLIBCSzListPush(ppList, szPort) < 0 ? -1 : 1;
}

int PushRange(VLIBC_SZ_LIST **ppList, int low, int high)
{
    char text[32];
    snprintf(text, sizeof(text), "%d-%d", low, high);
    return VLIBCSzListPush(ppList, text) < 0 ? -1 : 1;
}

// A port read from a key, or the default when the key is absent or empty;
// no default: the service has no port.
int KeyPortGet(VLIBC_SZ_LIST **ppList, const char *szKey, const char *szDefault)
{
    const Setting s = Read(szKey);
    if (s.got < 0) {
        FW_READ_FAILED(szKey);
        return -1;
    }
    if (s.got == 0) {
        return szDefault ? PushPort(ppList, szDefault) : 0;
    }
    return PushPort(ppList, s.value);
}

} // namespace

int AdminPortGet(VLIBC_SZ_LIST **ppList)
{
    return KeyPortGet(ppList, "admin_port", "5000");
}

int SecureAdminPortGet(VLIBC_SZ_LIST **ppList)
{
    // Without the key the service has no port of its own and stays out.
    return KeyPortGet(ppList, "secure_admin_port", nullptr);
}

int WebDavPortGet(VLIBC_SZ_LIST **ppList)
{
    const Setting s = Read("WebDavPort");
    if (s.got < 0) {
        VLIBC_LOG("Failed to get WebDAV port', errno=0x%X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    return PushPort(ppList, s.got ? s.value : "5005");
}

int SecureWebDavPortGet(VLIBC_SZ_LIST **ppList)
{
    const Setting s = Read("secure_WebDavPort");
    if (s.got < 0) {
        FW_READ_FAILED("WebDAV SSL port");
        return -1;
    }
    return PushPort(ppList, s.got ? s.value : "5006");
}

int HttpsExtraPortGet(VLIBC_SZ_LIST **ppList)
{
    const Setting s = Read("httpsport");
    if (s.got < 0) {
        FW_READ_FAILED("https port");
        return -1;
    }
    if (s.got == 0 || std::string_view(s.value) == "0") {
        return 0;
    }
    return PushPort(ppList, s.value);
}

int HttpExtraPortGet(VLIBC_SZ_LIST **ppList)
{
    const Setting add = Read("addport");
    const Setting port = Read("httpport");
    if (add.got < 0 || port.got < 0) {
        FW_READ_FAILED("http port");
        return -1;
    }
    const bool added = add.got == 0 || strcasecmp(add.value, "yes") == 0;
    if (!added || port.got == 0) {
        return 0;
    }
    return PushPort(ppList, port.value);
}

int FtpPortGet(VLIBC_SZ_LIST **ppList)
{
    const Setting control = Read("ftpport");
    if (control.got < 0) {
        FW_READ_FAILED("ftpport");
        return -1;
    }
    if (PushPort(ppList, control.got ? control.value : "21") < 0) {
        return -1;
    }
    if (!VLIBFirewallPortRangeSupported()) {
        return 1;
    }
    const Setting low = Read("ftplowport");
    const Setting high = Read("ftphighport");
    if (low.got < 0 || high.got < 0) {
        FW_READ_FAILED("ftp low/high port");
        return -1;
    }
    if (low.got == 0 || high.got == 0) {
        return 1;
    }
    int lowPort = 0;
    int highPort = 0;
    if (std::string_view(low.value) == "0" || std::string_view(high.value) == "0") {
        if (VEXAFTPDefaultPasvPortGet(&lowPort, &highPort) != 0) {
            return -1;
        }
    } else if (!PortNumberParse(low.value, &lowPort) || !PortNumberParse(high.value, &highPort) || highPort < lowPort) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("illegal ports number, port=%s-%s", low.value, high.value);
        return -1;
    }
    return PushRange(ppList, lowPort, highPort) < 0 ? -1 : 2;
}

int MfpPortGet(VLIBC_SZ_LIST **ppList)
{
    return VLIBFirewallPortRangeSupported() ? PushRange(ppList, 3240, 3259) : 0;
}

int IpcamPortGet(VLIBC_SZ_LIST **ppList)
{
    return VLIBFirewallPortRangeSupported() ? PushRange(ppList, 55900, 55910) : 0;
}

} // namespace services::internal
