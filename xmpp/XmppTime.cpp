#include "xmpp/XmppTime.h"

#include <cctype>
#include <cstdio>

namespace {

// Reads exactly `count` digits at text[at], moving at past them.
bool Digits(const std::string& text, std::size_t& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
            return false;
        }
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool Expect(const std::string& text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::time_t> ParseXmppStamp(const std::string& stamp) {
    const std::optional<std::int64_t> ms = ParseXmppStampMs(stamp);
    if (!ms) {
        return std::nullopt;
    }
    return WholeSeconds(*ms);
}

std::optional<std::int64_t> ParseXmppStampMs(const std::string& stamp) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // "CCYY-MM-DD" or the older "CCYYMMDD".
    if (!Digits(stamp, at, 4, year)) {
        return std::nullopt;
    }
    const bool dashes = Expect(stamp, at, '-');
    if (!Digits(stamp, at, 2, month) || (dashes && !Expect(stamp, at, '-')) ||
        !Digits(stamp, at, 2, day) || !Expect(stamp, at, 'T') || !Digits(stamp, at, 2, hour) ||
        !Expect(stamp, at, ':') || !Digits(stamp, at, 2, minute) || !Expect(stamp, at, ':') ||
        !Digits(stamp, at, 2, second)) {
        return std::nullopt;
    }
    int ms = 0;
    if (Expect(stamp, at, '.')) {
        const std::size_t fraction = at;
        int scale = 100;
        while (at < stamp.size() && std::isdigit(static_cast<unsigned char>(stamp[at]))) {
            ms += (stamp[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == fraction) {
            return std::nullopt;
        }
    }
    long offset = 0;
    const bool utc = Expect(stamp, at, 'Z');
    if (!utc && at < stamp.size() && (stamp[at] == '+' || stamp[at] == '-')) {
        const int sign = stamp[at++] == '-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!Digits(stamp, at, 2, hours) || !Expect(stamp, at, ':') ||
            !Digits(stamp, at, 2, minutes) || hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offset = sign * (hours * 3600L + minutes * 60L);
    } else if (!utc && dashes) {
        return std::nullopt;  // the newer form always names its zone; the older one is UTC
    }
    if (at != stamp.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return (static_cast<std::int64_t>(timegm(&fields)) - offset) * 1000 + ms;
}

std::string XmppUtcStamp(std::time_t moment) {
    std::tm fields{};
    gmtime_r(&moment, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

std::string XmppZoneOffset(std::time_t moment) {
    std::tm fields{};
    localtime_r(&moment, &fields);
    const long offset = fields.tm_gmtoff;
    const int magnitude = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (100 * 60));
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}
