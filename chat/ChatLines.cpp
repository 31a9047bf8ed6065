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
