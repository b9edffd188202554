// PPPoE: whether the connection through the system's PPPoE client scripts
// is up, switching it on and off, and the client's settings (interface and
// user name in "/etc/ppp/pppoe.conf", the password in the PPP daemon's PAP
// secrets file "/etc/ppp/pap-secrets", which only root can read).
#pragma once

enum : int {
    VEXA_PPPOE_ETH_SIZE = 16,
    VEXA_PPPOE_USER_SIZE = 256,
    VEXA_PPPOE_SECRET_SIZE = 32,
};

// The start script's exit code that VLIBServicePPPoEEnable passes on.
enum : int { VEXA_PPPOE_START_EXIT_19 = 19 };

extern "C" {

typedef struct _tag_VEXA_PPPOE_CONF {
    char eth[VEXA_PPPOE_ETH_SIZE];
    char user[VEXA_PPPOE_USER_SIZE];
    char secret[VEXA_PPPOE_SECRET_SIZE]; // the user's password
} VEXA_PPPOE_CONF;

// 1 connected, 0 not connected or not enabled, -1. With blReset an enabled
// connection without its client is switched off in the system settings.
int VLIBServicePPPoEStatusGet(int blReset);
// op 1 enables and starts, 0 disables and stops: 0, 19 when the start
// script exits with 19, or -1.
int VLIBServicePPPoEEnable(int op);
// 0 or -1.
int VLIBServicePPPoEConfGet(VEXA_PPPOE_CONF *pConf);
// 0 or -1. The secrets of other accounts in the secrets file stay.
int VLIBServicePPPoEConfSet(const VEXA_PPPOE_CONF *pConf);
}
