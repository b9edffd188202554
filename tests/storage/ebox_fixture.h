// A simulated appliance with expansion units: the hardware driver says the
// platform has them, and each chip is a SCSI host folder with its info file
// and a GPIO file answered by the register model of the platform layer
// (include/platform/pm_gpio.h).
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "bios_fixtures.h"
#include "platform/bios.h"
#include "storage/ebox/ebox_int.h"
#include "vexa/ebox.h"

namespace storage_test {

// One chip's info file and registers. An empty text leaves its key out.
struct Chip {
    std::string host{};
    std::string deviceId = "3726";
    std::string vendorId = "1095";
    std::string emid = "0";
    std::string unique = "QF3433";
    std::string devices{};
    std::string portNo = "1";
    std::string sataHost = "2";
    std::string errorHandle = "no";
    std::string deepSleep{};
    std::map<int, unsigned> gpio{};
    bool off = false;
};

class EBoxTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        storage::internal::EBoxSupportForget();
        vexasim::InstallBiosDriver();
        SupportAnswer(1);
    }
    void TearDown() override { storage::internal::EBoxSupportForget(); }

    // What the driver answers to the expansion-unit question.
    static void SupportAnswer(int32_t answer)
    {
        vexasim::ScriptBiosRequest(VPLAT_BIOS_EBOX_SUPPORT, {{.bytes = vexasim::Int32Bytes(answer)}});
    }

    static std::string HostPath(const std::string &host) { return "/sys/class/scsi_host/" + host + "/"; }

    static void AddChip(const Chip &chip)
    {
        const std::string dir = HostPath(chip.host);
        // A chip added again starts with a fresh register model.
        std::filesystem::remove_all(dir + "gpio_model");
        vexasim::Appliance::MakeDirs(dir + "gpio_model");
        std::string info;
        const std::pair<const char *, const std::string *> keys[] = {
            {"deviceid", &chip.deviceId},  {"vendorid", &chip.vendorId},        {"EMID", &chip.emid},
            {"Unique", &chip.unique},      {"vexa_device_list", &chip.devices}, {"port_no", &chip.portNo},
            {"sata_host", &chip.sataHost}, {"error_handle", &chip.errorHandle}, {"deepsleep_support", &chip.deepSleep},
        };
        for (const auto &[key, value] : keys) {
            if (!value->empty()) {
                info += std::string(key) + "=" + *value + "\n";
            }
        }
        vexasim::Appliance::WriteFile(dir + "vexa_pm_info", info);
        vexasim::Appliance::WriteFile(dir + "vexa_pm_gpio", "");
        for (const auto &[n, value] : chip.gpio) {
            SetGpio(chip.host, n, value);
        }
        if (chip.off) {
            vexasim::Appliance::WriteFile(dir + "gpio_model/power", "off\n");
        }
    }

    static void SetGpio(const std::string &host, int n, unsigned value)
    {
        std::ostringstream text;
        text << "0x" << std::hex << value << "\n";
        vexasim::Appliance::WriteFile(HostPath(host) + "gpio_model/gpio" + std::to_string(n), text.str());
    }
    static unsigned Gpio(const std::string &host, int n)
    {
        return std::stoul(vexasim::Appliance::ReadFile(HostPath(host) + "gpio_model/gpio" + std::to_string(n)), nullptr,
                          0);
    }
    // The last output word of a 3xxx chip.
    static unsigned Outputs(const std::string &host)
    {
        const std::string path = HostPath(host) + "gpio_model/outputs";
        return vexasim::Appliance::Exists(path) ? std::stoul(vexasim::Appliance::ReadFile(path), nullptr, 0) : 0;
    }
    static bool PoweredOn(const std::string &host)
    {
        const std::string path = HostPath(host) + "gpio_model/power";
        return !vexasim::Appliance::Exists(path) || vexasim::Appliance::ReadFile(path) != "off\n";
    }
    // After `after` requests that go through, the next `count` GPIO
    // requests of the chip fail.
    static void FailRequests(const std::string &host, int count, int after = 0)
    {
        vexasim::Appliance::WriteFile(HostPath(host) + "gpio_model/fail", std::to_string(count) + " " +
                                                                              std::to_string(EIO) + " " +
                                                                              std::to_string(after) + "\n");
    }

    // Every word the chip took, oldest first; ClearRequests starts afresh.
    static std::vector<unsigned> Requests(const std::string &host)
    {
        std::vector<unsigned> words;
        const std::string path = HostPath(host) + "gpio_model/requests";
        if (!vexasim::Appliance::Exists(path)) {
            return words;
        }
        std::istringstream in(vexasim::Appliance::ReadFile(path));
        std::string line;
        while (std::getline(in, line)) {
            words.push_back(static_cast<unsigned>(std::stoul(line, nullptr, 0)));
        }
        return words;
    }
    static void ClearRequests(const std::string &host)
    {
        vexasim::Appliance::WriteFile(HostPath(host) + "gpio_model/requests", "");
    }

    // The chip handle of a host ("host3").
    static EBOX_HANDLE Handle(const std::string &host)
    {
        EBOX_HANDLE handle{};
        EXPECT_EQ(1, VEXAEBoxHandleGet(HostPath(host).c_str(), &handle, std::stoi(host.substr(4))));
        return handle;
    }
};

} // namespace storage_test
