// What the domain user and group lists share: their files and the listing
// commands of the Samba tool.
#pragma once

#include <string>
#include <vector>

#include "vexa/domaindb.h"
#include "wins/wins_int.h"

namespace shares::internal {

// The paths of one kind.
struct DomainUGFiles {
    const char *word;       // "user" or "group" for log lines
    const char *listBase;   // "/usr/vexa/etc/private/domain_user"
    const char *database;   // "/usr/vexa/etc/private/.db.domain_user"
    const char *pidFile;    // "/tmp/domain_user.pid"
    const char *workerName; // the worker's process name
    const char *listPrefix; // the file-name prefix of the lists
};
const DomainUGFiles &DomainUGFilesOf(int iType);

// The words after "net" that list the kind: the method ("ads" or "rpc")
// and the objects, for the domain mode of smb.conf and "enable nt4 enum" of
// smbinfo.conf.
std::vector<std::string> DomainUGListWords(int iType);

// The final list file of a domain, and the one a worker fetches into.
std::string DomainUGListPath(int iType, const std::string &upperDomain);
std::string DomainUGFetchPath(int iType, const std::string &upperDomain, unsigned workerPid);

// Runs a listing (words after "net"), its output into the file: true when
// it exited with 0 and the file is not empty. A password, when given, goes
// through the tool's password channel.
bool DomainUGFetch(const std::vector<std::string> &words, const std::string &path, const char *szPassword);

// The stored name of a list line: without its line end ("\n", and a "\r"
// before it); empty for a line that is only a line end.
std::string DomainUGLineName(std::string line);

} // namespace shares::internal
