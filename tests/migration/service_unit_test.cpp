// The text of a SMART history log as the serial-number step writes it anew.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "migration/service/service_int.h"

namespace {

using migration::internal::ConvertSmartLogText;

// Each text is converted twice, the second time from the first result. That pins both the expected
// wording and that a repeated run changes nothing. For example, /dev/sda=3 becomes WD-123_TIME=3,
// and that line then passes through as it is.
TEST(ConvertSmartLogText, DiskLinesAreNamedAfterTheirSerialsAndOtherLinesGo)
{
    const std::map<std::string, std::string> serials = {{"/dev/sda", "WD-123"}, {"/dev/sdb", "Z1X2"}};
    // Returning false leaves *serial untouched. The /dev/sdc line takes this path, and the
    // converter must then keep the line instead of dropping it.
    const auto lookup = [&serials](const std::string &device, std::string *serial) {
        const auto it = serials.find(device);
        if (it == serials.end()) {
            return false;
        }
        *serial = it->second;
        return true;
    };
    // The bare _TIME=9 line goes although it ends like a converted one: there is no serial in
    // front of the suffix.
    struct Case {
        const char *name;
        const char *log;
        const char *converted;
    } cases[] = {
        {.name = "two disks and a line of another kind",
         .log = "/dev/sda=1400000000,1\nlast_run=1400000000\n/dev/sdb=1400000001,0\n",
         .converted = "WD-123_TIME=1400000000,1\nZ1X2_TIME=1400000001,0\n"},
        {.name = "a disk whose serial cannot be read keeps its line",
         .log = "/dev/sdc=1,2\n/dev/sda=3\n",
         .converted = "/dev/sdc=1,2\nWD-123_TIME=3\n"},
        {.name = "the text from the first '=' on is kept whole",
         .log = "/dev/sda=a=b\n",
         .converted = "WD-123_TIME=a=b\n"},
        {.name = "a _NEW line is no disk line", .log = "/dev/sda_NEW=1\n", .converted = ""},
        {.name = "a device line without '=' stays", .log = "/dev/sda\n", .converted = "/dev/sda\n"},
        {.name = "empty lines vanish, the last line gets its break",
         .log = "\n\n/dev/sdb=5",
         .converted = "Z1X2_TIME=5\n"},
        // What the first run wrote must survive the second.
        {.name = "converted lines stay",
         .log = "WD-123_TIME=3\n/dev/sdb=4\n_TIME=9\n",
         .converted = "WD-123_TIME=3\nZ1X2_TIME=4\n"},
        {.name = "nothing but other lines", .log = "a=1\nb\n", .converted = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string once = ConvertSmartLogText(c.log, lookup);
        EXPECT_EQ(c.converted, once);
        // The second pass is compared with the first result, not with the table, so a wrong first
        // conversion does not hide whether the repeat is stable.
        EXPECT_EQ(once, ConvertSmartLogText(once, lookup));
    }
}

} // namespace
