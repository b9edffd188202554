// What the UBI boot-image functions share.
#pragma once

#include <string>

#include "install/install_int.h"
#include "updt/ubifs_volume.h"

namespace updt_ubifs {

// Whether the boot loader reads this partition from an MTD device: the
// image then has a raw copy there beside the volume's file.
bool HasMtdCopy(const char *szName);

// Erases the partition's device and writes the image file to it, logging
// which step failed: true when the device holds the image.
bool WriteImageToMtd(const char *szName, const std::string &image);

} // namespace updt_ubifs
