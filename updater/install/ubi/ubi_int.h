// What the UBI boot-image functions share.
#pragma once

#include <string>

#include "install/install_int.h"
#include "updt/ubifs_volume.h"

namespace updater::internal {

// Whether the boot loader reads this partition from an MTD device: the
// image then has a raw copy there beside the volume's file.
bool HasMtdCopy(const char *szName);

// Erases the partition's device and writes the image file to it, logging
// which step failed: true when the device holds the image.
bool WriteImageToMtd(const char *szName, const std::string &image);

// Writes each image the patch carries into its MTD partition and into the
// volume, then the volume's checksum list of exactly those images: 0; -1.
int UbifsVolumeInstallPatch();

} // namespace updater::internal
