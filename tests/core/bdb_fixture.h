// Record database files as another writer leaves them, for the tests of the
// record databases and of the steps that meet such files.
#pragma once

#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "vlibc/db185.h"

namespace bdbtest {

// A file the record library itself wrote as a hash file: of the right
// library, but of another format than the btree files of the system.
inline void WriteHashFile(const char *path, const std::string &key, const std::string &value)
{
    DB *db = dbopen(path, O_RDWR | O_CREAT | O_TRUNC, 0644, DB_HASH, nullptr);
    ASSERT_NE(nullptr, db);
    DBT k = {const_cast<char *>(key.data()), key.size()};
    DBT v = {const_cast<char *>(value.data()), value.size()};
    ASSERT_EQ(0, db->put(db, &k, &v, 0));
    ASSERT_EQ(0, db->close(db));
}

} // namespace bdbtest
