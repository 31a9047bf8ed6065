#pragma once

#include <string>
#include <string_view>

// Token kinds of MWC.CFG, numbered as the file format's documentation numbers them.
enum class MwcToken {
    Other = 0,
    Integer = 1,
    HexNumber = 2,
    Identifier = 3,
    Hash = 4,
    Float = 5,
    EndOfFile = 6,
};

// The kind's name in parse error messages ("integer", "'#'", ...).
const char* MwcTokenName(MwcToken kind);

// Splits MWC.CFG text into tokens, one character at a time with one character pushed back.
// Line feeds count lines; a line feed pushed back is taken off the count again, so the
// line is always the one of the last character consumed.
class MwcLexer {
  public:
    explicit MwcLexer(std::string_view text) : text_(text) {}

    // Reads the next token into kind() and text().
    void Next();

    MwcToken kind() const { return kind_; }
    const std::string& text() const { return text_token_; }
    int line() const { return line_; }

  private:
    static constexpr int END = -1;

    int Get();
    void Unget(int c);
    // Appends characters while `fits`, then pushes the first other one back.
    template <typename Fits>
    int AppendWhile(Fits fits);

    std::string_view text_;
    std::size_t position_ = 0;
    int line_ = 1;
    MwcToken kind_ = MwcToken::Other;
    std::string text_token_;
};
