// Samba's own reader of smb.conf, run in the simulated appliance on the
// files the share code leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vexasim.h"

namespace sharetest {

// The folders testparm needs before it reads a file.
inline void MakeSambaFolders()
{
    for (const char *dir : {"/run/samba", "/var/lib/samba/private", "/var/cache/samba", "/var/log/samba"}) {
        vexasim::Appliance::MakeDirs(dir);
    }
}

// One section of the file as "testparm -s" lists it, from its header up to
// the empty line after it (its lines, blanks around "=" as testparm writes
// them), or "" when there is none.
inline std::string TestparmSection(vexasim::Appliance &app, const char *szFile, const std::string &section)
{
    const vexasim::RunResult r = app.Run({"/usr/bin/testparm", "-s", szFile});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    // The last section ends as the others do.
    const std::string out = r.out + "\n";
    const size_t start = out.find("[" + section + "]\n");
    if (start == std::string::npos) {
        return std::string();
    }
    return out.substr(start, out.find("\n\n", start) - start);
}

} // namespace sharetest
