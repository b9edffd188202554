// Volume paths: the kind and number of a volume path, the volume root of a
// path inside a volume, and cutting a path to its first components.
#pragma once

// Volume path kinds, a bit each.
enum {
    VOL_PATH_KIND_VOLUME = 1,   // "/volume" and a number: a volume of a storage space
    VOL_PATH_KIND_X = 2,        // "/volumeX" and a number
    VOL_PATH_KIND_USB = 4,      // "/volumeUSB" and a number: a USB disk
    VOL_PATH_KIND_SATA = 8,     // "/volumeSATA" and a number: an eSATA disk
    VOL_PATH_KIND_GLUSTER = 64, // "/volumeGluster" and a number: a clustered volume
};

// The number and kind of a volume path.
typedef struct _tag_VOL_PATH_NUM {
    int number;
    int kind;
} VOL_PATH_NUM;

// The volume root of a path and its kind.
typedef struct _tag_VOL_PATH_INFO {
    char root[128];
    int kind;
} VOL_PATH_INFO;

extern "C" {

// 1 with the pair filled, 0 for a path of no supported kind, -1.
int VEXAVolumePathParse(const char *szPath, VOL_PATH_NUM *pVolNum);
// 0 with the root and kind, -1.
int VEXAVolumeRootPathParse(const char *szPath, VOL_PATH_INFO *pInfo);
// 0 with the path cut after its first iComponents components, -1.
int VEXAPathComponentsCut(const char *szPath, int iComponents, char *szBuf, int cbBuf);
// 1 when the volume holds a brick of the clustered file system, 0 when
// not, negative on failure.
int VEXAVolumeIsUsedByGlusterfs(const char *szVolPath);

}
