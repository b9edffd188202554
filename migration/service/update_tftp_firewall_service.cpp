// TFTP becomes a service the firewall can name: its port definition is
// written into the system's port definition folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/port.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace {

// Builds the TFTP definition from the inside out and writes it as one file: the port goes into a
// port list, the list into a section, and the section into a write request. Each stage needs the
// one before it, so a failed stage ends the step with -1. The owners free both composed lists on
// every return.
constexpr const char *kServicesDir = "/usr/vexa/etc/services.d/";

using PortList = vlibc::Owned<VEXA_SERVICE_CONF_PORT, VLIBServiceConfPortFree>;
using SectionList = vlibc::Owned<VEXA_SERVICE_CONF_SECTION, VLIBServiceConfSectionFree>;

} // namespace

int UpdateTftpFirewallService(void)
{
    struct stat st;
    // Everyone reads the port definitions; only root writes them.
    // A folder made is on the disk with the definition written into it.
    if (stat(kServicesDir, &st) != 0) {
        // A folder that appears between the stat and the mkdir gives EEXIST, which counts as
        // success. Any other failure is only logged; the write at the end decides the step's
        // result.
        if (mkdir(kServicesDir, 0755) == 0) {
            vlibc::SyncFolderOf(kServicesDir);
        } else if (errno != EEXIST) {
            MIGRATION_LOG("failed to mkdir %s", kServicesDir);
        }
    }

    // The braces zero the structure, so fields not set below are 0 and not stack garbage; the
    // section and the request rely on the same.
    VEXA_SERVICE_CONF_PORT port{};
    port.direction = VEXA_SERVICE_PORT_DST;
    port.is_range = 0;
    port.protocol = VEXA_SERVICE_PROTO_UDP;
    // TFTP's well-known port, a single one since is_range is 0.
    port.begin = 69;
    PortList ports;
    if (VLIBServiceComposePortInfo(ports.ptr(), &port) != 0) {
        return -1;
    }
    VEXA_SERVICE_CONF_SECTION section{};
    std::snprintf(section.szName, sizeof(section.szName), "%s", "TFTP");
    std::snprintf(section.szTitleKeySection, sizeof(section.szTitleKeySection), "%s", "firewall");
    std::snprintf(section.szTitleKey, sizeof(section.szTitleKey), "%s", "firewall_service_opt_tftp");
    std::snprintf(section.szTitle, sizeof(section.szTitle), "%s", "TFTP");
    std::snprintf(section.szDescKeySection, sizeof(section.szDescKeySection), "%s", "firewall");
    std::snprintf(section.szDescKey, sizeof(section.szDescKey), "%s", "firewall_service_desc_tftp");
    std::snprintf(section.szDesc, sizeof(section.szDesc), "%s", "TFTP");
    section.port_forward = 1;
    section.pSrcPorts = nullptr;
    // The section borrows the list that ports still owns, so ports must outlive the composing
    // below.
    section.pDstPorts = ports.get();
    SectionList sections;
    if (VLIBServiceComposeSectionInfo(sections.ptr(), &section) != 0) {
        return -1;
    }

    VEXA_SERVICE_CONF_REQUEST request{};
    request.action = VEXA_SERVICE_CONF_ACTION_WRITE;
    // The request names the firewall as what to restart along with the write.
    request.restart = VEXA_SERVICE_CONF_RESTART_FIREWALL;
    request.section_op = VEXA_SERVICE_CONF_SECTION_SET;
    request.targets = VEXA_SERVICE_CONF_TARGET_FILE;
    std::snprintf(request.szFileName, sizeof(request.szFileName), "%s", "vexa_tftpsys.sc");
    std::snprintf(request.szServiceName, sizeof(request.szServiceName), "%s", "TFTP");
    request.dir = VEXA_SERVICE_CONF_DIR_SYSTEM;
    if (VLIBServiceConfSectionSet(&request, sections.get()) != 0) {
        MIGRATION_LOG("set section fail! (%s, %m)\n", request.szFileName);
        return -1;
    }
    return 0;
}
