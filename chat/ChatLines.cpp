#include "chat/ChatLines.h"

#include "platform/ShownText.h"

std::string TimeStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "(%H:%M:%S)", &local);
    return std::string(text, length);
}

std::string ReceivedPrefix(std::time_t when, const std::string& from) {
    return TimeStamp(when) + " " + ShownText(from) + ": ";
}

std::string SentPrefix(std::time_t when) {
    return TimeStamp(when) + " : ";
}

std::string LinePrefix(const ChatLine& line) {
    return line.kind == ChatLine::Kind::Received ? ReceivedPrefix(line.shownAt, line.from)
                                                 : SentPrefix(line.shownAt);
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
