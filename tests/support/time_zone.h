#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tobrel::test {

// The machine's time zone (TZ) set to zone for the life of the object, and
// set back as it was after.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone) {
        if (const char* saved = std::getenv("TZ"))
            FSaved = saved;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TTimeZone() {
        if (FSaved)
            setenv("TZ", FSaved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::optional<std::string> FSaved;
};

} // namespace tobrel::test
