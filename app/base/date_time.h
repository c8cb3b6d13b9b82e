#pragma once
// A point in time with microseconds, remembered either as UTC or as local
// time (QDateTime stops at milliseconds). Its text form is ISO 8601:
// "2026-12-16T12:00:00.000" with three more digits when the microseconds
// are not zero, and "Z" for UTC.
#include <QString>
#include <cstdint>
#include <optional>

struct ZelvaneDateTime {
    int64_t micros = 0; // since the Unix epoch
    bool utc = false;

    // The clock's current time, as local time.
    static ZelvaneDateTime nowLocal();
    // ISO 8601 as dates are usually written: "2026-12-16", "2026-12-16 12:00",
    // "20261216T120000,5", with an optional "Z" or "+hh:mm" (which give a UTC
    // time); without a zone the fields are local time. Out-of-range fields
    // roll over (month 13 is January of the next year). Nothing when the text
    // is not such a date.
    static std::optional<ZelvaneDateTime> parseIso(const QString &text);

    ZelvaneDateTime toUtc() const { return {micros, true}; }
    ZelvaneDateTime toLocal() const { return {micros, false}; }
    QString toIso() const;
    // The offset of local time from UTC at this instant, in seconds.
    int localOffsetSeconds() const;

    friend bool operator==(const ZelvaneDateTime &, const ZelvaneDateTime &) = default;
};
