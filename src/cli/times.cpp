/*
 * Converts between the times people type, the times in records and milliseconds since 1970.
 * parseTime tries the fixed words first, then an age such as 2h, then a calendar date;
 * recordTimeMs admits one strict shape and shares the calendar parser. That parser walks the text
 * with a position that number and take move forward only when they match. Text without a zone is
 * read in the local zone through the C library, so results depend on the machine's time zone.
 */
#include "cli/times.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>

namespace korvan::cli {

namespace {

constexpr long long kSecond = 1000;
constexpr long long kMinute = 60 * kSecond;
constexpr long long kHour = 60 * kMinute;
constexpr long long kDay = 24 * kHour;

// Reads exactly `digits` digits at `at`, moving past them.
std::optional<int> number(std::string_view text, std::size_t& at, std::size_t digits)
{
    // On failure the position stays where it was, both here and at a character that is no digit.
    if (at + digits > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += digits;
    return value;
}

bool take(std::string_view text, std::size_t& at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// Lets mktime put an out-of-range day right: on 1 March, one day back makes day 0, which becomes
// the last day of February. The -1 has mktime work out daylight saving for the target day; the
// flag of the present moment could put midnight an hour off.
long long localMidnight(long long unixMs, int daysBack)
{
    const std::time_t seconds = static_cast<std::time_t>(unixMs / kSecond);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_mday -= daysBack;
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm)) * kSecond;
}

std::optional<long long> relative(std::string_view text, long long now)
{
    long long amount = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    // Exactly one character must follow the number, which also makes reading *end below valid.
    // "2026-12-22" stops after 2026 with more than one left, so it falls through to calendar. The
    // cap keeps the products small: 100000 weeks is about 6e13 ms, far inside long long.
    if (error != std::errc() || end == text.data() || end + 1 != text.data() + text.size() || amount < 0 ||
        amount > 100000)
        return std::nullopt;
    switch (*end) {
    case 's': return now - amount * kSecond;
    case 'm': return now - amount * kMinute;
    case 'h': return now - amount * kHour;
    case 'd': return now - amount * kDay;
    case 'w': return now - amount * 7 * kDay;
    default: return std::nullopt;
    }
}

// 2026-12-22[(T| )HH:MM[:SS[.mmm]]][Z|+HH[:]MM|-HH[:]MM]
std::optional<long long> calendar(std::string_view text)
{
    std::size_t at = 0;
    std::tm tm{};
    const auto year = number(text, at, 4);
    const bool dash1 = take(text, at, '-');
    const auto month = number(text, at, 2);
    const bool dash2 = take(text, at, '-');
    const auto day = number(text, at, 2);
    if (!year || !dash1 || !month || !dash2 || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    int millis = 0;
    if (take(text, at, 'T') || take(text, at, ' ')) {
        const auto hour = number(text, at, 2);
        const bool colon = take(text, at, ':');
        const auto minute = number(text, at, 2);
        if (!hour || !colon || !minute || *hour > 23 || *minute > 59)
            return std::nullopt;
        tm.tm_hour = *hour;
        tm.tm_min = *minute;
        if (take(text, at, ':')) {
            const auto second = number(text, at, 2);
            if (!second || *second > 59)
                return std::nullopt;
            tm.tm_sec = *second;
            if (take(text, at, '.')) {
                const auto fraction = number(text, at, 3);
                if (!fraction)
                    return std::nullopt;
                millis = *fraction;
            }
        }
    }
    std::optional<long long> offsetMs;  // east of UTC
    if (take(text, at, 'Z')) {
        offsetMs = 0;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        // The sign is consumed here and the colon is optional: +01:00 gives 3600000 and -0500
        // gives -18000000.
        const int sign = text[at++] == '+' ? 1 : -1;
        const auto hours = number(text, at, 2);
        take(text, at, ':');
        const auto minutes = number(text, at, 2);
        if (!hours || !minutes || *hours > 14 || *minutes > 59)
            return std::nullopt;
        offsetMs = sign * (*hours * kHour + *minutes * kMinute);
    }
    // Leftover text makes the whole time invalid, so a half-understood time is not used.
    if (at != text.size())
        return std::nullopt;

    // timegm and mktime rewrite tm when a day does not exist: 2026-02-31 becomes 3 March, and 3
    // differs from the 31 kept here.
    const int wantedDay = tm.tm_mday;
    long long seconds = 0;
    if (offsetMs) {
        seconds = static_cast<long long>(timegm(&tm));
    } else {
        tm.tm_isdst = -1;
        seconds = static_cast<long long>(std::mktime(&tm));
    }
    if (tm.tm_mday != wantedDay)  // 2026-02-31 and the like
        return std::nullopt;
    // The fields were read as if they were UTC, so an offset east is taken away: 06:27+01:00 is
    // 05:27 UTC.
    return seconds * kSecond + millis - offsetMs.value_or(0);
}

}  // namespace

std::optional<long long> parseTime(std::string_view text, long long now)
{
    if (text == "now")
        return now;
    if (text == "today")
        return localMidnight(now, 0);
    if (text == "yesterday")
        return localMidnight(now, 1);
    if (auto ago = relative(text, now))
        return ago;
    return calendar(text);
}

std::optional<long long> recordTimeMs(std::string_view text)
{
    // The length is tested first, so the indexing is valid. With T and Z in place, 24 characters
    // leave room only for the full form with seconds and milliseconds.
    if (text.size() != 24 || text.back() != 'Z' || text[10] != 'T')
        return std::nullopt;
    return calendar(text);
}

std::string localTime(long long unixMs)
{
    // The division drops the milliseconds, so 07:27:49.999 shows as 07:27:49.
    const std::time_t seconds = static_cast<std::time_t>(unixMs / kSecond);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace korvan::cli
