// The kind, number and volume root of volume paths.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vexa/volume.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace {

// Digits up to the end or a "/": the whole number part of the first
// component, nothing else after it.
bool NumberUpToSlash(const char *rest)
{
    for (; *rest && *rest != '/'; ++rest) {
        if (!std::isdigit(static_cast<unsigned char>(*rest))) {
            return false;
        }
    }
    return true;
}

} // namespace

int VEXAVolumePathParse(const char *szPath, VOL_PATH_NUM *pVolNum)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pVolNum, -1);

    // The longer prefixes first: each of them also begins with "/volume".
    struct Prefix {
        std::string_view text;
        int kind;
        bool digitsOnly;
    };
    static constexpr Prefix kPrefixes[] = {
        {"/volumeX", VOL_PATH_KIND_X, true},        {"/volumeUSB", VOL_PATH_KIND_USB, false},
        {"/volumeSATA", VOL_PATH_KIND_SATA, false}, {"/volumeGluster", VOL_PATH_KIND_GLUSTER, false},
        {"/volume", VOL_PATH_KIND_VOLUME, true},
    };
    const std::string_view path(szPath);
    for (const Prefix &prefix : kPrefixes) {
        if (!path.starts_with(prefix.text)) {
            continue;
        }
        const char *rest = szPath + prefix.text.size();
        if (prefix.digitsOnly && !NumberUpToSlash(rest)) {
            break;
        }
        pVolNum->kind = prefix.kind;
        pVolNum->number = std::atoi(rest);
        return 1;
    }
    VLIBC_LOG_DEBUG("NOT supported volume path: %s", szPath);
    return 0;
}

int VEXAVolumeRootPathParse(const char *szPath, VOL_PATH_INFO *pInfo)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pInfo, -1);

    using vlibc::FormatInto;
    char *root = pInfo->root;
    const long cb = sizeof(pInfo->root);
    int a = 0;
    int b = 0;
    int c = 0;
    char component[4096];
    bool ok = false;
    int kind = 0;

    // A pattern counts by its converted values alone: "/volume3" without a
    // slash is still the volume root "/volume3". Snapshot paths such as
    // "/volume1.snap_2/x" already convert the first pattern and get the
    // volume's own root; the snapshot pattern only answers what the first
    // cannot, and is kept for that order.
    if (std::sscanf(szPath, "/volume%d/%*s", &a) == 1) {
        kind = VOL_PATH_KIND_VOLUME;
        ok = FormatInto(root, cb, "%s%d", "/volume", a);
    } else if (std::sscanf(szPath, "/volume%d.snap_%d/%*s", &a, &b) == 2) {
        kind = VOL_PATH_KIND_VOLUME;
        ok = FormatInto(root, cb, "%s%d.snap_%d", "/volume", a, b);
    } else if (std::sscanf(szPath, "/volumeGluster%d/%*s", &a) == 1) {
        kind = VOL_PATH_KIND_GLUSTER;
        ok = FormatInto(root, cb, "%s%d", "/volumeGluster", a);
    } else if (std::sscanf(szPath, "/volumeX%d/%*s", &a) == 1) {
        kind = VOL_PATH_KIND_X;
        ok = FormatInto(root, cb, "%s%d", "/volumeX", a);
    } else if (std::sscanf(szPath, "/volumeUSB%d/usbshare%d-%d/%*s", &a, &b, &c) == 3) {
        kind = VOL_PATH_KIND_USB;
        ok = FormatInto(root, cb, "%s%d/%s%d-%d", "/volumeUSB", a, "usbshare", b, c);
    } else if (std::sscanf(szPath, "/volumeUSB%d/%4095[^/]*/%*s", &a, component) == 2 &&
               std::strcmp(component, "usbshare") == 0) {
        kind = VOL_PATH_KIND_USB;
        ok = FormatInto(root, cb, "%s%d/%s", "/volumeUSB", a, "usbshare");
    } else if (std::sscanf(szPath, "/volumeSATA%d/satashare%d-%d/%*s", &a, &b, &c) == 3) {
        kind = VOL_PATH_KIND_SATA;
        ok = FormatInto(root, cb, "%s%d/%s%d-%d", "/volumeSATA", a, "satashare", b, c);
    } else if (std::sscanf(szPath, "/volumeSATA%d/%4095[^/]*/%*s", &a, component) == 2 &&
               std::strcmp(component, "satashare") == 0) {
        kind = VOL_PATH_KIND_SATA;
        ok = FormatInto(root, cb, "%s%d/%s", "/volumeSATA", a, "satashare");
    } else if (std::strncmp(szPath, "/volumeSATA/satashare", 21) == 0 &&
               std::sscanf(szPath, "/volumeSATA/satashare%d-%d/%*s", &a, &b) == 2) {
        kind = VOL_PATH_KIND_SATA;
        ok = FormatInto(root, cb, "%s/%s%d-%d", "/volumeSATA", "satashare", a, b);
    } else if (std::strncmp(szPath, "/volumeSATA/satashare", 21) == 0) {
        kind = VOL_PATH_KIND_SATA;
        ok = FormatInto(root, cb, "%s/%s", "/volumeSATA", "satashare");
    }
    if (!ok) {
        return -1;
    }
    pInfo->kind = kind;
    return 0;
}
