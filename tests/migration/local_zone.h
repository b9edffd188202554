// The process's local time for the time of one test: TZ set (or, with
// nullptr, unset so that the appliance's "/etc/localtime" rules) and put
// back as it was afterwards, so that no later test tells time by it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace migration_test {

class LocalZone {
public:
    explicit LocalZone(const char *tz)
    {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        saved_ = old ? old : "";
        if (tz) {
            setenv("TZ", tz, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ~LocalZone()
    {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

} // namespace migration_test
