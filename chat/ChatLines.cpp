/*
 * Builds the text around a chat line: time stamps, prefixes, day headings, notes and the line as
 * saved. ReceivedPrefix, SentPrefix and LinePrefix all end in PrefixAt, so one kind of line has
 * one shape whichever way it is asked for. Moments are split in local time, so stamps and day
 * numbers depend on the time zone in force. No state is kept between calls.
 */
#include "chat/ChatLines.h"

#include <QString>

#include "platform/ShownText.h"

namespace {

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string Formatted(std::time_t when, const char* format) {
    const std::tm local = LocalTime(when);
    char text[64];
    // The length leaves out the closing zero; it is 0 when the result does not fit, which gives an
    // empty string.
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::string PrefixAt(const std::string& time, ChatLine::Kind kind, const std::string& from) {
    switch (kind) {
        case ChatLine::Kind::Received:
            return time + " " + ShownText(from) + ": ";
        case ChatLine::Kind::Sent:
            return time + " : ";
        case ChatLine::Kind::Notice:
            break;
    }
    return time + " ";
}

}  // namespace

std::string TimeStamp(std::time_t when) {
    return Formatted(when, "(%H:%M:%S)");
}

std::string TimeStamp(std::time_t when, std::time_t today) {
    const std::tm day = LocalTime(when);
    const std::tm now = LocalTime(today);
    // The year counts too, as the same day number comes back each year. Two seconds across
    // midnight are already two days.
    const bool sameDay = day.tm_year == now.tm_year && day.tm_yday == now.tm_yday;
    return sameDay ? TimeStamp(when) : Formatted(when, "(%Y-%m-%d %H:%M:%S)");
}

std::string ReceivedPrefix(std::time_t when, const std::string& from) {
    return PrefixAt(TimeStamp(when), ChatLine::Kind::Received, from);
}

std::string SentPrefix(std::time_t when) {
    return PrefixAt(TimeStamp(when), ChatLine::Kind::Sent, {});
}

std::string LinePrefix(const ChatLine& line) {
    // Only a line with a sentTime can get a date here, when it was written on another day than it
    // was shown.
    return PrefixAt(
        line.sentTime ? TimeStamp(*line.sentTime, line.shownAt) : TimeStamp(line.shownAt),
        line.kind, line.from);
}

std::string DateLine(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char weekday[64], month[64];
    const std::size_t w = std::strftime(weekday, sizeof weekday, "%A", &local);
    const std::size_t m = std::strftime(month, sizeof month, "%B", &local);
    return "\u2014 " + std::string(weekday, w) + ", " + std::to_string(local.tm_mday) + " " +
           std::string(month, m) + " " + std::to_string(local.tm_year + 1900) + " \u2014";
}

long LocalDay(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // Days since a fixed point, counted on the calendar: the same for every moment of a day,
    // whatever the day's length.
    const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
    const int m = (local.tm_mon + 10) % 12;  // March first: the leap day ends a year
    // 29 February 2024 is month 11 of 2023 and adds 337 + 29 = 366; 1 March is month 0 of 2024 and
    // adds 1, on a year base 366 higher: one day apart.
    return 365L * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + local.tm_mday;
}

std::string SavedLine(const ChatLine& line) {
    const QString shown =
        WithoutIsolation(QString::fromStdString(LinePrefix(line)) +
                         WithPlainLineBreaks(ShownText(QString::fromStdString(line.text))));
    return shown.toStdString() + "\n";
}

QString WithPlainLineBreaks(QString text) {
    // The pair goes first: replacing a lone CR before it would turn one CR LF into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar breaking :
         {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)}) {
        text.replace(breaking, QChar(u'\n'));
    }
    return text;
}

std::string SentLateNotice(std::time_t typedAt) {
    const std::string stamp = TimeStamp(typedAt);  // "(HH:MM:SS)"
    // Drops the stamp's own brackets: "(14:05:09)" has 10 characters, and 8 from index 1 leave
    // "14:05:09".
    return "(sent late, typed at " + stamp.substr(1, stamp.size() - 2) + ")";
}

std::string LineNotice(const ChatLine& line) {
    if (line.kind != ChatLine::Kind::Sent) {
        return {};
    }
    // A failed line says so even if it is also marked waiting.
    if (line.notSent) {
        return kNotSentNotice;
    }
    if (line.waiting) {
        return kWaitingNotice;
    }
    return line.typedAt != 0 ? SentLateNotice(line.typedAt) : std::string();
}
