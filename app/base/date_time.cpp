/*
 * Converts between ISO 8601 text and microseconds since the epoch, with its own calendar
 * arithmetic on 64-bit integers. Parsing goes from text to fields, to a day count, to a wall-clock
 * reading and then to the instant; toIso() takes the same path backwards. QDateTime is asked only
 * for the local offset. The result depends on the device's time zone when a text has no zone or a
 * value is not UTC.
 */
#include "base/date_time.h"

#include "base/clock.h"
#include "base/text_spaces.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;
// What a date may be: 100,000,000 days either side of the epoch.
constexpr int64_t kMaxMicros = 100000000LL * kMicrosPerDay;

// Rounds towards minus infinity where C++ division rounds towards zero: floorDiv(-1, 1000) is -1,
// not 0. Instants before 1970 need this to fall in the right day and millisecond.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so a leap day is the last day of its year and shifts no month;
    // January and February belong to the year before.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. That date has y
    // 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t year;
    int month;
    int day;
};

Civil civilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365. The last one matters only on an
    // era's final day: for doe 146096 it gives 145999 / 365 = 399, where 146000 / 365 would give a
    // year 400 outside the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {era * 400 + yoe + (m <= 2), m, d};
}

// Offset of local time from UTC at the instant `micros`, in microseconds.
int64_t localOffsetMicros(int64_t micros)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime);
    return at.isValid() ? int64_t(at.offsetFromUtc()) * kMicrosPerSecond : 0;
}

QString padded(int64_t value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

QString yearText(int64_t year)
{
    const int64_t abs = year < 0 ? -year : year;
    if (year >= -9999 && year <= 9999)
        return (year < 0 ? QStringLiteral("-") : QString()) + padded(abs, 4);
    // Years beyond four digits carry a sign and six digits: 12000 becomes "+012000", while -5
    // stays "-0005".
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(abs, 6);
}

class IsoReader {
public:
    explicit IsoReader(const QString &text) : m_text(text) {}

    std::optional<ZelvaneDateTime> read()
    {
        // The year takes 4 to 6 digits; with the separators optional, try the
        // longest first, as a greedy pattern would.
        qsizetype digits = 0;
        const qsizetype signLength = (at(0) == u'+' || at(0) == u'-') ? 1 : 0;
        while (zelvaneIsAsciiDigit(at(signLength + digits)))
            ++digits;
        // "20261216" fails with year 202612 (no day left) and with 20261 (one digit left for the
        // day), then reads as 2026, 12, 16.
        for (qsizetype length = std::min<qsizetype>(digits, 6); length >= 4; --length)
            if (auto parsed = readFrom(signLength + length))
                return parsed;
        return std::nullopt;
    }

private:
    // Gives 0 past the end, which matches no digit or separator, so the reader can look ahead
    // without checking the length.
    char16_t at(qsizetype i) const { return i < m_text.size() ? m_text[i].unicode() : 0; }
    bool twoDigits(qsizetype i) const { return zelvaneIsAsciiDigit(at(i)) && zelvaneIsAsciiDigit(at(i + 1)); }
    // Does not check its characters: callers make sure first that they are digits.
    int64_t number(qsizetype from, qsizetype length) const
    {
        int64_t value = 0;
        for (qsizetype i = from; i < from + length; ++i)
            value = value * 10 + (at(i) - u'0');
        return value;
    }

    std::optional<ZelvaneDateTime> readFrom(qsizetype yearEnd)
    {
        const bool negativeYear = at(0) == u'-';
        const qsizetype yearStart = (at(0) == u'+' || at(0) == u'-') ? 1 : 0;
        int64_t year = number(yearStart, yearEnd - yearStart);
        if (negativeYear)
            year = -year;
        qsizetype p = yearEnd;
        if (at(p) == u'-')
            ++p;
        if (!twoDigits(p))
            return std::nullopt;
        const int64_t month = number(p, 2);
        p += 2;
        if (at(p) == u'-')
            ++p;
        if (!twoDigits(p))
            return std::nullopt;
        const int64_t day = number(p, 2);
        p += 2;

        int64_t hour = 0, minute = 0, second = 0, fraction = 0, offsetMinutes = 0;
        bool utc = false;
        if (at(p) == u' ' || at(p) == u'T') {
            if (!twoDigits(p + 1))
                return std::nullopt;
            hour = number(p + 1, 2);
            p += 3;
            const qsizetype minuteAt = at(p) == u':' ? p + 1 : p;
            if (twoDigits(minuteAt)) {
                minute = number(minuteAt, 2);
                p = minuteAt + 2;
                const qsizetype secondAt = at(p) == u':' ? p + 1 : p;
                if (twoDigits(secondAt)) {
                    second = number(secondAt, 2);
                    p = secondAt + 2;
                    if ((at(p) == u'.' || at(p) == u',') && zelvaneIsAsciiDigit(at(p + 1))) {
                        ++p;
                        int taken = 0;
                        while (zelvaneIsAsciiDigit(at(p))) {
                            // Digits after the sixth are read but dropped, not rounded.
                            if (taken < 6) {
                                fraction = fraction * 10 + (at(p) - u'0');
                                ++taken;
                            }
                            ++p;
                        }
                        // Scales a short fraction to microseconds: ",5" becomes 500000.
                        for (; taken < 6; ++taken)
                            fraction *= 10;
                    }
                }
            }
            // Time zone: " Z", "Z", "+hh", "+hh:mm", "+hhmm" (a space may lead).
            const qsizetype zoneAt = at(p) == u' ' ? p + 1 : p;
            if (at(zoneAt) == u'z' || at(zoneAt) == u'Z') {
                utc = true;
                p = zoneAt + 1;
            } else if ((at(zoneAt) == u'+' || at(zoneAt) == u'-') && twoDigits(zoneAt + 1)) {
                utc = true;
                offsetMinutes = number(zoneAt + 1, 2) * 60;
                p = zoneAt + 3;
                const qsizetype zoneMinuteAt = at(p) == u':' ? p + 1 : p;
                if (twoDigits(zoneMinuteAt)) {
                    offsetMinutes += number(zoneMinuteAt, 2);
                    p = zoneMinuteAt + 2;
                }
                // The sign is applied last so that it covers the minutes too: "-02:30" is -150,
                // not -120 + 30.
                if (at(zoneAt) == u'-')
                    offsetMinutes = -offsetMinutes;
            }
        }
        // Whatever the optional parts left unread refuses the text, such as the colon of "12:" or
        // a zone directly after a date without a time.
        if (p != m_text.size())
            return std::nullopt;

        // Roll months over into years, then count everything from day 1.
        const int64_t monthIndex = month - 1;
        // Month 13 has index 12 and becomes month 1 of the next year; month 00 has index -1 and
        // becomes December of the year before.
        const int64_t y = year + floorDiv(monthIndex, 12);
        const int64_t m = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
        if (y > 400000 || y < -400000)
            return std::nullopt;
        // Counting on from the first of the month lets days roll over: 31 February 2026 becomes 3
        // March.
        const int64_t days = daysFromCivil(y, m, 1) + (day - 1);
        int64_t wall = days * kMicrosPerDay + hour * 3600 * kMicrosPerSecond + (minute - offsetMinutes) * 60 * kMicrosPerSecond +
                       second * kMicrosPerSecond + fraction;
        if (!utc) {
            // Local fields: find the instant whose local reading is `wall`.
            const int64_t firstGuess = wall - localOffsetMicros(wall);
            // The first guess takes the offset at the wrong instant, which may lie across a clock
            // change. Where +2 h becomes +1 h at 01:00 UTC, a local 01:30 first gives 00:30 UTC;
            // the offset there is still +2 h, so the second guess gives 23:30 UTC of the day
            // before.
            const int64_t secondGuess = wall - localOffsetMicros(firstGuess);
            wall = secondGuess;
        }
        if (wall > kMaxMicros || wall < -kMaxMicros)
            return std::nullopt;
        return ZelvaneDateTime{wall, utc};
    }

    // A reference, so the text must outlive the reader; parseIso() uses the reader within one
    // expression.
    const QString &m_text;
};

} // namespace

ZelvaneDateTime ZelvaneDateTime::nowLocal() { return {zelvaneClock().nowMicros(), false}; }

std::optional<ZelvaneDateTime> ZelvaneDateTime::parseIso(const QString &text) { return IsoReader(text).read(); }

int ZelvaneDateTime::localOffsetSeconds() const { return int(localOffsetMicros(micros) / kMicrosPerSecond); }

QString ZelvaneDateTime::toIso() const
{
    // micros is the same instant either way; the flag only chooses which clock's fields are
    // written.
    const int64_t wall = utc ? micros : micros + localOffsetMicros(micros);
    const int64_t days = floorDiv(wall, kMicrosPerDay);
    // Never negative, thanks to floorDiv: -1 microsecond is day -1 with 86399999999 left, written
    // as 23:59:59.999999 on 1969-12-31 in UTC.
    const int64_t inDay = wall - days * kMicrosPerDay;
    const Civil date = civilFromDays(days);
    const int64_t seconds = inDay / kMicrosPerSecond;
    const int64_t subSecond = inDay % kMicrosPerSecond;
    QString out = yearText(date.year) + QLatin1Char('-') + padded(date.month, 2) + QLatin1Char('-') + padded(date.day, 2) +
                  QLatin1Char('T') + padded(seconds / 3600, 2) + QLatin1Char(':') + padded(seconds / 60 % 60, 2) +
                  QLatin1Char(':') + padded(seconds % 60, 2) + QLatin1Char('.') + padded(subSecond / 1000, 3);
    // 500000 is written ".500" and 500001 ".500001".
    if (subSecond % 1000 != 0)
        out += padded(subSecond % 1000, 3);
    if (utc)
        out += QLatin1Char('Z');
    return out;
}
