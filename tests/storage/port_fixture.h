// A simulated appliance whose port masks are read afresh by each test.
#pragma once

#include <string>

#include "appliance_test.h"
#include "storage/external/external_int.h"

namespace storage_test {

class PortTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { storage::internal::ExternalPortMasksReset(); }
    void TearDown() override { storage::internal::ExternalPortMasksReset(); }

    // Platform defaults with the port masks of these tests: sda to sdd
    // internal, sde and sdf USB, sdg and sdh eSATA, sdi a cache port.
    static void WriteDefaults(const std::string &extra = "")
    {
        vexasim::Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxdisks=\"4\"\n"
                                                                     "usbportcfg=\"0x30\"\n"
                                                                     "internalportcfg=\"0xf\"\n"
                                                                     "esataportcfg=\"0xc0\"\n"
                                                                     "cacheportcfg=\"0x100\"\n" +
                                                                         extra);
    }

    // An expansion unit's chip on one SCSI host, listing its disks.
    static void WriteUnit(const std::string &host, const std::string &deviceList)
    {
        vexasim::Appliance::MakeDirs("/sys/class/scsi_host/" + host);
        vexasim::Appliance::WriteFile("/sys/class/scsi_host/" + host + "/vexa_pm_info",
                                      "vexa_port_count=\"5\"\nvexa_device_list=\"" + deviceList + "\"\n");
    }
};

} // namespace storage_test
