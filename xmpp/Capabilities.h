#pragma once

// Service discovery (disco#info) and entity capabilities: what a client says it is and
// supports, the hash that names such an answer in presence ("ver"), and the program's own.

#include <loudmouth/loudmouth.h>

#include <string>
#include <utility>
#include <vector>

struct DiscoInfo {
    struct Identity {
        std::string category, type, lang, name;
    };
    // An extended form: its fields, FORM_TYPE among them, each with its values.
    using Form = std::vector<std::pair<std::string, std::vector<std::string>>>;

    std::vector<Identity> identities;
    std::vector<std::string> features;
    std::vector<Form> forms;

    bool Has(const std::string& feature) const;
};

// The disco#info "query" element as read: identities, features and extended forms.
DiscoInfo ReadDiscoInfo(LmMessageNode* query);

// The "ver" that names the answer: the base64 SHA-1 of its verification text.
std::string CapsVer(const DiscoInfo& info);
std::string CapsVerificationText(const DiscoInfo& info);

// The program's own answer, and what its presence announces.
const DiscoInfo& OwnDiscoInfo();
inline constexpr const char* kCapsNode = "https://www.kennelco.example/pawpalio";
const std::string& OwnCapsVer();
