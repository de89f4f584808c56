#pragma once

#include <QByteArray>
#include <ctime>
#include <optional>

#include "support/ScopedEnvironmentVariable.h"

// The process's local time zone ("TZ"), pinned while it lives and given back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone) : m_zone(std::in_place, "TZ", zone) { tzset(); }
    ~ScopedTimeZone()
    {
        m_zone.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnvironmentVariable> m_zone;
};
