// The platform's indexing features, read once a process from the platform
// defaults.
#include <strings.h>

#include "index_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

namespace {

// -1 not read yet, then 0 or 1.
int g_photo = -1;
int g_mediaService = -1;
int g_movieCellar = -1;
int g_photoPersonal = -1;
int g_fileIndex = -1;
int g_anyMedia = -1;

// The -1 sentinel limits each flag to one lookup: a lookup that returns 0 or less, or a value
// other than "yes" in any letter case, settles it at 0, and it stays so until
// FindexSupportFlagsForget.
void Load(int &flag, const char *key)
{
    if (flag != -1) {
        return;
    }
    char value[16] = {};
    flag = VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, key, value, sizeof(value), 0) > 0 &&
                   strcasecmp(value, "yes") == 0
               ? 1
               : 0;
}

} // namespace

void FindexSupportFlagsLoad(void)
{
    Load(g_photo, "supportphoto");
    Load(g_mediaService, "supportmediaservice");
    Load(g_movieCellar, "supportmoviecellar");
    Load(g_photoPersonal, "supportphotopersonal");
    Load(g_fileIndex, "supportfileindex");
}

int FindexIsAnyMediaSupported(void)
{
    if (g_anyMedia == -1) {
        // The flags must be loaded before they are combined, since an unread flag is -1 and would
        // count as true in the test below.
        FindexSupportFlagsLoad();
        g_anyMedia = (g_photo || g_mediaService || g_movieCellar || g_photoPersonal) ? 1 : 0;
    }
    return g_anyMedia;
}

namespace shares::internal {

bool FindexIsSupported()
{
    FindexSupportFlagsLoad();
    return g_fileIndex == 1;
}

void FindexSupportFlagsForget()
{
    // The combined answer is reset with the single flags; left alone, it would go on being
    // returned after they were read again.
    g_photo = g_mediaService = g_movieCellar = g_photoPersonal = g_fileIndex = g_anyMedia = -1;
}

} // namespace shares::internal
