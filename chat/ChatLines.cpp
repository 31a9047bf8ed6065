#include "chat/ChatLines.h"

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
    return PrefixAt(
        line.sentTime ? TimeStamp(*line.sentTime, line.shownAt) : TimeStamp(line.shownAt),
        line.kind, line.from);
}

std::string SentLateNotice(std::time_t typedAt) {
    const std::string stamp = TimeStamp(typedAt);  // "(HH:MM:SS)"
    return "(sent late, typed at " + stamp.substr(1, stamp.size() - 2) + ")";
}

std::string LineNotice(const ChatLine& line) {
    if (line.kind != ChatLine::Kind::Sent) {
        return {};
    }
    if (line.notSent) {
        return kNotSentNotice;
    }
    if (line.waiting) {
        return kWaitingNotice;
    }
    return line.typedAt != 0 ? SentLateNotice(line.typedAt) : std::string();
}
