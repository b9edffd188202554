// What the targets of an interface's address files share: the interface
// file ("ifcfg-eth0") and the DHCP client's information file
// ("dhcpcd-eth0.info") of one interface, both cut from one input, inside
// the simulated appliance.
//
// Input: one byte giving the interface file's length in units of 4 bytes,
// that many bytes of the interface file, then the information file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_appliance.h"
#include "fuzz/fuzz_scratch.h"

namespace fuzz {

inline constexpr char kIfcfgPath[] = "/etc/sysconfig/network-scripts/ifcfg-eth0";
inline constexpr char kDhcpInfoPath[] = "/etc/dhcpc/dhcpcd-eth0.info";

inline void NetFilesFolders()
{
    vexasim::Appliance::MakeDirs("/etc/sysconfig/network-scripts");
    vexasim::Appliance::MakeDirs("/etc/dhcpc");
}

// Writes both files from the input; the bytes left, for further choices.
inline std::string_view WriteNetFiles(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const size_t cbIfcfg = static_cast<size_t>(in.Byte()) * 4;
    const std::string_view ifcfg = in.Take(cbIfcfg);
    WriteBytes(kIfcfgPath, ifcfg.data(), ifcfg.size());
    const std::string_view info = in.Rest();
    WriteBytes(kDhcpInfoPath, info.data(), info.size());
    return info;
}

} // namespace fuzz
