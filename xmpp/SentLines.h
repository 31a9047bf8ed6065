#pragma once

// The lines the user sent lately, by stanza id: a receipt or a bounce names the line it
// answers by its id. Holds the last kLimit lines.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

class SentLines {
  public:
    static constexpr std::size_t kLimit = 500;

    struct Line {
        std::string buddy;  // bare JID
        std::string firstWords;
    };

    void Add(const std::string& id, const std::string& buddy, const std::string& text);
    // The line with that id, when it went to that buddy.
    std::optional<Line> Find(const std::string& id, const std::string& buddy) const;

  private:
    std::unordered_map<std::string, Line> lines_;
    std::deque<std::string> order_;
};

// The beginning of a line as a reminder of it: at most six words and 40 bytes (cut
// between characters), followed by "..." when something is left out.
std::string FirstWords(const std::string& text);
