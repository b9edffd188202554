// The DHCP server files of an interface: the information file with its
// enable switch and, when enabled, the server's configuration file.
#include <cstring>
#include <string>
#include <string_view>

#include "net/net_int.h"
#include "netcfg_int.h"
#include "vexa/netcfg.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

namespace {

using services::internal::NetcfgField;
using services::internal::NetcfgHasControl;

// The server reads its files while it runs: each is replaced whole, never
// seen half-written.
bool WriteWhole(const std::string &path, const std::string &content)
{
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile old;
    if (rewrite.OpenOrCreate(path.c_str(), "re", vlibc::Rewrite::CreateMode(), old, VLIBC_HERE) != 0) {
        return false;
    }
    if (std::fputs(content.c_str(), rewrite.Out()) < 0) {
        rewrite.Abandon();
        return false;
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

std::string Config(const VEXA_DHCP_SERVER_CONF &conf)
{
    const std::string tag = NetcfgField(conf.tag, sizeof(conf.tag));
    const std::string option = "dhcp-option=tag:" + tag + ",";
    std::string text = "interface=" + NetcfgField(conf.ifname, sizeof(conf.ifname)) + "\n";
    text += "dhcp-range=set:" + tag + "," + NetcfgField(conf.startIP, sizeof(conf.startIP)) + "," +
            NetcfgField(conf.endIP, sizeof(conf.endIP)) + "," + NetcfgField(conf.netmask, sizeof(conf.netmask)) + "," +
            std::to_string(conf.leaseTime) + "\n";
    text += option + "option:router," + NetcfgField(conf.router, sizeof(conf.router)) + "\n";
    const std::string search = NetcfgField(conf.domainSearch, sizeof(conf.domainSearch));
    if (!search.empty()) {
        text += option + "option:domain-search," + search + "\n";
    }
    text += option + "option:dns-server," + NetcfgField(conf.dns1, sizeof(conf.dns1));
    const std::string dns2 = NetcfgField(conf.dns2, sizeof(conf.dns2));
    if (!dns2.empty()) {
        text += "," + dns2;
    }
    return text + "\n";
}

// Every text that reaches a file: a line break would add a line of the
// server's own to it, a '/' in the tag would lead the file's name out of
// the folder.
bool ValuesOk(const VEXA_DHCP_SERVER_CONF &conf, int blEnable)
{
    const std::string ifname = NetcfgField(conf.ifname, sizeof(conf.ifname));
    const std::string tag = NetcfgField(conf.tag, sizeof(conf.tag));
    if (!services::internal::NetIfNameOk(ifname.c_str()) || NetcfgHasControl(ifname) || NetcfgHasControl(tag) ||
        tag.find('/') != std::string::npos) {
        return false;
    }
    if (!blEnable) {
        return true;
    }
    for (const std::string_view text :
         {NetcfgField(conf.startIP, sizeof(conf.startIP)), NetcfgField(conf.endIP, sizeof(conf.endIP)),
          NetcfgField(conf.domainSearch, sizeof(conf.domainSearch)), NetcfgField(conf.dns1, sizeof(conf.dns1)),
          NetcfgField(conf.dns2, sizeof(conf.dns2)), NetcfgField(conf.netmask, sizeof(conf.netmask)),
          NetcfgField(conf.router, sizeof(conf.router))}) {
        if (NetcfgHasControl(text)) {
            return false;
        }
    }
    return true;
}

} // namespace

int VLIBNetSetDHCPServerConfigFiles(const VEXA_DHCP_SERVER_CONF *pConf, int blEnable)
{
    using namespace services::internal;
    if (!pConf || !ValuesOk(*pConf, blEnable)) {
        VLIBC_LOG("Bad parameters.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    // The step runs /bin/mkdir -p itself, as the network scripts do.
    if (vlibc::RunTool({"/bin/mkdir", "-p", kNetcfgDhcpDir}) != 0) {
        VLIBC_LOG("Failed to mkdir [%s]", kNetcfgDhcpDir);
        return 0;
    }
    const std::string base = std::string(kNetcfgDhcpPrefix) + "-" + NetcfgField(pConf->ifname, sizeof(pConf->ifname)) +
                             "-" + NetcfgField(pConf->tag, sizeof(pConf->tag));
    const std::string info = base + ".info";
    if (!WriteWhole(info, std::string("enable=\"") + (blEnable ? "yes" : "no") + "\"\n")) {
        VLIBC_LOG("Failed to open file [%s].", info.c_str());
        return 0;
    }
    if (!blEnable) {
        return 1;
    }
    const std::string conf = base + ".conf";
    if (!WriteWhole(conf, Config(*pConf))) {
        VLIBC_LOG("Failed to open file [%s].", conf.c_str());
        VLIBC_LOG("Failed to set config file of dhcp server [%s].", conf.c_str());
        return 0;
    }
    return 1;
}
