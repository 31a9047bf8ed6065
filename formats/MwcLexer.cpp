/*
 * Cuts the text into tokens, one for each call of Next. The first character after white space
 * picks the class, AppendWhile collects the rest, and the character that ended it is given back
 * for the next step. Get and Unget move the position and the line count together, so looking ahead
 * across a newline does not shift the line reported.
 */
#include "formats/MwcLexer.h"

namespace {

// ASCII classes only: a byte above 0x7F is never a letter or a digit, whatever the locale.
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsHexDigit(int c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

const char* MwcTokenName(MwcToken kind) {
    switch (kind) {
        case MwcToken::Integer:
            return "integer";
        case MwcToken::HexNumber:
            return "hex number";
        case MwcToken::Identifier:
            return "identifier";
        case MwcToken::Hash:
            return "'#'";
        case MwcToken::Float:
            return "floating point number";
        case MwcToken::EndOfFile:
            return "end-of-file";
        case MwcToken::Other:
            break;
    }
    return "UNKNOWN";
}

int MwcLexer::Get() {
    if (position_ >= text_.size()) {
        return END;
    }
    // The cast keeps bytes above 0x7F from turning negative where char is signed.
    const int c = static_cast<unsigned char>(text_[position_++]);
    if (c == '\n') {
        ++line_;
    }
    return c;
}

void MwcLexer::Unget(int c) {
    // Get did not advance at the end, so there is nothing to step back over.
    if (c == END) {
        return;
    }
    --position_;
    if (c == '\n') {
        --line_;
    }
}

template <typename Fits>
int MwcLexer::AppendWhile(Fits fits) {
    int c = Get();
    while (c != END && fits(c)) {
        text_token_.push_back(static_cast<char>(c));
        c = Get();
    }
    Unget(c);
    return c;
}

void MwcLexer::Next() {
    text_token_.clear();
    int c = Get();
    while (c != END && IsSpace(c)) {
        c = Get();
    }
    if (c == END) {
        kind_ = MwcToken::EndOfFile;
        return;
    }
    if (IsDigit(c)) {
        text_token_.push_back(static_cast<char>(c));
        int stop = AppendWhile(IsDigit);
        // Only a single digit may precede the x: "1x10" is one hex token, left for the grammar to
        // refuse, while "12x5" gives integer "12" and identifier "x5".
        if (text_token_.size() == 1 && (stop == 'x' || stop == 'X')) {
            // Takes again the character AppendWhile gave back, so the token keeps its spelling,
            // 'x' or 'X'.
            text_token_.push_back(static_cast<char>(Get()));
            AppendWhile(IsHexDigit);
            kind_ = MwcToken::HexNumber;
        } else if (stop == '.') {
            text_token_.push_back(static_cast<char>(Get()));
            // May add nothing: "1." is a float too.
            AppendWhile(IsDigit);
            kind_ = MwcToken::Float;
        } else {
            kind_ = MwcToken::Integer;
        }
        return;
    }
    if (IsLetter(c)) {
        text_token_.push_back(static_cast<char>(c));
        // A '#' inside a name belongs to it, so "A#1" is one token; a leading one stands alone, so
        // "#MWC" gives two.
        AppendWhile([](int d) { return IsLetter(d) || IsDigit(d) || d == '_' || d == '#'; });
        kind_ = MwcToken::Identifier;
        return;
    }
    if (c == '#') {
        text_token_.push_back('#');
        kind_ = MwcToken::Hash;
        return;
    }
    // The character is consumed but not stored, so the token text stays empty and the next call
    // moves on.
    kind_ = MwcToken::Other;
}
