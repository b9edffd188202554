// Space maps of the simulated appliance, written as the map writer lays
// them out: pools with their arrays, volumes and LUNs, and volumes directly
// on an array.
#pragma once

#include <string>
#include <vector>

namespace storage_test {

inline std::string SpaceMapOf(const std::string &spaces)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces + "</spaces>\n";
}

// One LV of a pool: what it stands for (a volume path or a LUN name) and
// its name.
struct PoolLv {
    std::string reference;
    std::string name;
};

struct PoolXmlSpec {
    int vg = 1;
    std::vector<std::string> arrays = {}; // "/dev/md2", ...
    std::vector<PoolLv> volumes = {};
    std::vector<PoolLv> luns = {};
    std::string status = "normal";
    unsigned long long totalSize = 4ULL << 30;
};

inline std::string PoolXml(const PoolXmlSpec &spec)
{
    const std::string vg = "/dev/vg" + std::to_string(spec.vg);
    std::string xml = "\t<space path=\"" + vg +
                      "\" reference=\"@storage_pool\" >\n\t\t<device>\n"
                      "\t\t\t<lvm path=\"" +
                      vg + "\" uuid=\"vg-uuid-" + std::to_string(spec.vg) + "\" designed_pv_counts=\"" +
                      std::to_string(spec.arrays.size()) + "\" status=\"" + spec.status + "\" total_size=\"" +
                      std::to_string(spec.totalSize) + "\" free_size=\"0\" pe_size=\"4194304\">\n\t\t\t\t<raids>\n";
    for (const std::string &md : spec.arrays) {
        xml += "\t\t\t\t\t<raid path=\"" + md + "\" uuid=\"uuid-of-" + md.substr(5) +
               "\" level=\"raid5\" version=\"1.2\">\n\t\t\t\t\t</raid>\n";
    }
    xml += "\t\t\t\t</raids>\n\t\t\t</lvm>\n\t\t</device>\n\t\t<reference>\n\t\t\t<volumes>\n";
    for (const PoolLv &lv : spec.volumes) {
        xml += "\t\t\t\t<volume path=\"" + lv.reference + "\" dev_path=\"" + vg + "/" + lv.name +
               "\">\n\t\t\t\t</volume>\n";
    }
    xml += "\t\t\t</volumes>\n\t\t\t<iscsitrgs>\n";
    for (const PoolLv &lv : spec.luns) {
        xml += "\t\t\t\t<iscsitrg path=\"" + lv.reference + "\" dev_path=\"" + vg + "/" + lv.name +
               "\">\n\t\t\t\t</iscsitrg>\n";
    }
    return xml + "\t\t\t</iscsitrgs>\n\t\t</reference>\n\t</space>\n";
}

// A volume directly on one array.
inline std::string ArrayVolumeXml(const std::string &md, const std::string &reference)
{
    return "\t<space path=\"" + md + "\" reference=\"" + reference + "\" >\n\t\t<device>\n\t\t\t<raid path=\"" + md +
           "\" uuid=\"uuid-of-" + md.substr(5) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n"
           "\t\t</device>\n\t\t<reference>\n\t\t\t<volume path=\"" +
           reference + "\" dev_path=\"" + md + "\">\n\t\t\t</volume>\n\t\t</reference>\n\t</space>\n";
}

// An SSD-cache space on one array, caching the space whose UUID is
// cachedUuid.
inline std::string SsdCacheXml(const std::string &md, const std::string &cachedUuid)
{
    return "\t<space path=\"" + md + "\" reference=\"@ssd_cache_" + cachedUuid +
           "\" >\n\t\t<device>\n"
           "\t\t\t<raid path=\"" +
           md + "\" uuid=\"uuid-of-" + md.substr(5) +
           "\" level=\"raid1\" version=\"1.2\">\n\t\t\t</raid>\n"
           "\t\t</device>\n\t\t<reference>\n\t\t</reference>\n\t</space>\n";
}

} // namespace storage_test
