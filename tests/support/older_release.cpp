#include "older_release.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "bios_fixtures.h"
#include "vexasim.h"

namespace vexasim {

namespace {

namespace fs = std::filesystem;

// The folders whose files the steps read or write.
const char *const kConfigRoots[] = {"/etc",     "/etc.defaults", "/usr/vexa/etc",  "/usr/vexa/etc.defaults", "/var/log",
                                    "/var/lib", "/volume1",      "/usr/local/etc", "/var/packages"};

void Append(const std::string &path, const std::string &text)
{
    Appliance::WriteFile(path, (Appliance::Exists(path) ? Appliance::ReadFile(path) : std::string()) + text);
}

} // namespace

void WriteOlderRelease(const OlderReleaseSize &size)
{
    for (const char *dir : {"/usr/vexa/etc", "/usr/vexa/etc.defaults", "/usr/vexa/etc/lunbkp",
                            "/etc/sysconfig/network-scripts", "/var/lib/dpkg"}) {
        Appliance::MakeDirs(dir);
    }
    // An installed system written before keeps its own VERSION (of this
    // build) and its model's keys.
    if (!Appliance::Exists("/etc.defaults/VERSION")) {
        Appliance::WriteFile("/etc.defaults/VERSION", "majorversion=\"2\"\nminorversion=\"1\"\nbuildnumber=\"" +
                                                          std::to_string(kOlderReleaseBuild) +
                                                          "\"\nsmallfixnumber=\"0\"\nunique=\"krm_x86_64_nas4\"\n");
    }
    Append("/etc.defaults/vexainfo.conf", "maxlanport=\"1\"\nsupportdomain=\"yes\"\n"
                                          "support_pci_wifi=\"no\"\nsata_deep_sleep_en=\"yes\"\n");
    Append("/etc/vexainfo.conf", "hostname=\"krm-old\"\nconfigured=\"yes\"\nmaxlanport=\"1\"\n"
                                 "timezone=\"Dubai\"\nsata_deep_sleep_en=\"yes\"\n");
    // Installed through the web assistant: the boot step keeps "configured".
    Appliance::WriteFile("/.WEBINST_OK", "");

    // The time zone the old release applied: the appliance and every
    // program on it start in the zone its settings name.
    unlink("/usr/share");
    Appliance::MakeDirs("/usr/share/zoneinfo/Timezone");
    const std::string dubai = Appliance::ReadFile("/.vexasim/host/usr/share/zoneinfo/Asia/Dubai");
    Appliance::WriteFile("/usr/share/zoneinfo/Timezone/Dubai", dubai);
    Appliance::WriteFile("/usr/share/zoneinfo/Timezone/tzlist", "Dubai=<+04>-4\n");
    Appliance::WriteFile("/etc/localtime", dubai);
    Appliance::MakeDirs("/etc/sysconfig");
    Appliance::MakeDirs("/sys/kernel");

    // Files the every-run steps remove or filter.
    Appliance::WriteFile("/usr/vexa/etc/manutil.conf", "enabled=\"yes\"\n");
    Appliance::WriteFile("/usr/vexa/etc/php.ini", "memory_limit=32M\n");
    // PHP's settings in the old release's place.
    Appliance::MakeDirs("/usr/vexa/etc/php");
    Appliance::WriteFile("/usr/vexa/etc/php/user-setting.ini",
                         "register_globals = Off\nmemory_limit = 64M\napc.enabled=1\n");
    Appliance::WriteFile("/usr/vexa/etc/php/extension.ini",
                         "extension=apc.so\nextension=gd.so\nextension=mysql.so\nextension=zip.so\n");
    Appliance::WriteFile("/var/lib/dpkg/status", "Package: old-tool\nStatus: install ok installed\n");

    // A package's start script in the old place, the SMS and syslog
    // client settings of the old release.
    // (the appliance's own "/usr/local/etc", not a link to this machine's)
    unlink("/usr/local/etc");
    Appliance::MakeDirs("/usr/local/etc/rc.d");
    Appliance::MakeDirs("/var/packages/PhotoAlbum");
    Appliance::WriteFile("/usr/local/etc/rc.d/PhotoAlbum.sh", "#!/bin/sh\nexit 0\n", 0755);
    Appliance::WriteFile("/usr/vexa/etc/vexasms.conf", "[vexasms]\n\tsms_enable=\"yes\"\n\tserver=\"clickatell\"\n");
    Appliance::WriteFile("/etc/vexasyslog.conf", "enable=\"yes\"\nserver=\"192.0.2.10\"\nport=\"514\"\n");

    // The shares and Samba.
    std::string smb = "[global]\n\tworkgroup=WORKGROUP\n\tmax protocol=SMB2\n";
    for (int i = 0; i < size.shares; ++i) {
        const std::string name = i == 0 ? "public" : "share" + std::to_string(i);
        Appliance::MakeDirs("/volume1/" + name);
        smb += "[" + name + "]\n\tpath=/volume1/" + name + "\n\tcomment=files of " + name + "\n";
    }
    Appliance::WriteFile("/usr/vexa/etc/smb.conf", smb);
    Appliance::WriteFile("/usr/vexa/etc.defaults/smb.conf", "[global]\n\tworkgroup=WORKGROUP\n\tmax protocol=SMB2\n");

    // A few users of the old release.
    std::string passwd, shadow, group = "users:x:100:";
    for (int i = 0; i < size.users; ++i) {
        const std::string name = "user" + std::to_string(i);
        const std::string uid = std::to_string(1026 + i);
        passwd += name + ":x:" + uid + ":100::/var/services/homes/" + name + ":/bin/sh\n";
        shadow += name + ":$1$salt$hash" + std::to_string(i) + ":16000:0:99999:7:::\n";
        group += (i ? "," : "") + name;
    }
    Append("/etc/passwd", passwd);
    Append("/etc/shadow", shadow);
    Append("/etc/group", group + "\n");

    // The network.
    Appliance::WriteFile("/etc/sysconfig/network", "NETWORKING=yes\nHOSTNAME=\"krm-old\"\nGATEWAY=192.168.1.1\n");
    Appliance::WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=dhcp\nONBOOT=yes\n");
    Appliance::WriteFile("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\nhosts: files dns\n");

    // Local backup tasks, each scheduled by a crontab line.
    std::string crontab = "SHELL=/bin/sh\n"
                          "0 3 * * * root /usr/bin/vacuumdb -a\n"
                          "0 4 * * * root /bin/rm -f /var/log/*.html\n";
    std::string local;
    for (int i = 0; i < size.tasks; ++i) {
        const std::string name = "Daily" + std::to_string(i);
        local += "[" + name + "]\n\tdest_share=\"USBDisk1\"\n\tdest_directory=\"nas/" + name +
                 "\"\n\ttask_id=\"NAS_001132ABCDEF_" + std::to_string(i) +
                 "\"\n\tbkp_folders=\"/public\"\n\tincrbkp=\"1\"\n\tlast_bkp_result=\"0\"\n"
                 "\tlast_bkp_time=\"2014/03/01 10:30\"\n";
        // The older release's backup job: the tool, its option and the
        // task's name between double quotes.
        crontab += std::to_string(i % 60) + " 1 * * * root /usr/vexa/bin/vexalocalbkp -a \"" + name + "\"\n";
    }
    Appliance::WriteFile("/etc/vexalocalbkp.conf", local);
    Appliance::WriteFile("/etc/crontab", crontab);
    Appliance::WriteFile("/tmp/scheduled_tasks", "");
    InstallBiosDriver();
    // No plug-in of this machine runs around the saved tasks.
    unlink("/usr/local/libexec");
    Appliance::MakeDirs("/usr/local/libexec");
}

std::vector<std::string> ConfigurationRoots()
{
    return std::vector<std::string>(std::begin(kConfigRoots), std::end(kConfigRoots));
}

std::vector<std::pair<std::string, std::string>> ConfigurationTree()
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const char *root : kConfigRoots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec) || fs::is_symlink(root, ec)) {
            continue;
        }
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path &p = it->path();
            if (it->is_symlink(ec)) {
                files.emplace_back(p.string(), "-> " + fs::read_symlink(p, ec).string());
            } else if (it->is_directory(ec)) {
                files.emplace_back(p.string() + "/", "");
            } else if (it->is_regular_file(ec)) {
                files.emplace_back(p.string(), Appliance::ReadFile(p.string()));
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<ConfigUpdateRow> ConfigUpdateRows(const std::vector<std::string> &messages)
{
    static const std::string kAnnounce = "update config for version: ";
    static const std::string kFailed = "failed to exec ";
    static const std::string kNotAvailable = ": this migration step is not available in this build";
    std::vector<ConfigUpdateRow> rows;
    static const std::string kEveryRunFailed = "failed to update config for version: ";
    for (const std::string &m : messages) {
        // A failed row of build 0 (an every-run or boot step) is announced
        // only by its failure: a row of its own.
        if (m.find(kEveryRunFailed) != std::string::npos) {
            ConfigUpdateRow row;
            row.failed = true;
            row.lines.push_back(m);
            rows.push_back(row);
            continue;
        }
        if (const size_t at = m.find(kAnnounce); at != std::string::npos) {
            ConfigUpdateRow row;
            row.build = std::atoi(m.c_str() + at + kAnnounce.size());
            rows.push_back(row);
            continue;
        }
        if (rows.empty()) {
            continue;
        }
        ConfigUpdateRow &row = rows.back();
        row.lines.push_back(m);
        if (m.find(kFailed + std::to_string(row.build)) != std::string::npos) {
            row.failed = true;
        }
        if (const size_t tail = m.find(kNotAvailable); tail != std::string::npos) {
            const size_t start = m.find(' ') + 1;
            row.placeholder = m.substr(start, tail - start);
        }
    }
    return rows;
}

} // namespace vexasim
