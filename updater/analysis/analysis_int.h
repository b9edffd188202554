// What the patch-analysis functions share.
#pragma once

namespace updater::internal {

// major x 100 + (minor mod 100), the version number the release rules use.
inline int CombinedVersion(int major, int minor)
{
    return major * 100 + minor % 100;
}

} // namespace updater::internal
