#pragma once
// The local time zone of a test, for as long as the object lives: a POSIX
// zone given in full ("CET-1CEST,M3.5.0,M10.5.0/3"), so that no zone
// database is needed. The zone in force before is put back.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class FixedZone {
public:
    explicit FixedZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~FixedZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    FixedZone(const FixedZone &) = delete;
    FixedZone &operator=(const FixedZone &) = delete;

private:
    std::optional<std::string> m_old;
};
