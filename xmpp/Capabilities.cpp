/*
 * Reads service discovery answers and computes the hash that names them. ReadDiscoInfo copies an
 * XML answer into a DiscoInfo, CapsVerificationText puts that into one fixed order as text, and
 * CapsVer hashes the text. The program's own answer goes through the same steps, so a change to
 * its features changes the announced hash with it. Both the own answer and its hash are made on
 * first use and kept.
 */
#include "xmpp/Capabilities.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <iterator>
#include <tuple>

#include "BuildSettings.h"
#include "xmpp/Namespaces.h"
#include "xmpp/StanzaTree.h"

namespace {

// A missing attribute reads as an empty string, since a std::string must not be made from a null
// pointer.
std::string Attribute(LmMessageNode* node, const char* name) {
    const char* value = lm_message_node_get_attribute(node, name);
    return value != nullptr ? value : "";
}

// Fields and values keep the order of the form; sorting is left to CapsVerificationText. A value
// element without text still counts, as an empty value.
DiscoInfo::Form ReadForm(LmMessageNode* form) {
    DiscoInfo::Form fields;
    StanzaTree::EachChild(form, "field", Ns::kDataForms, [&](LmMessageNode* field) {
        std::vector<std::string> values;
        StanzaTree::EachChild(field, "value", Ns::kDataForms, [&](LmMessageNode* value) {
            const char* text = lm_message_node_get_value(value);
            values.emplace_back(text != nullptr ? text : "");
        });
        fields.emplace_back(Attribute(field, "var"), std::move(values));
    });
    return fields;
}

// Empty when the form has no FORM_TYPE field with a value, which is how CapsVerificationText tells
// the forms to leave out.
std::string FormType(const DiscoInfo::Form& form) {
    for (const auto& [var, values] : form) {
        if (var == "FORM_TYPE" && !values.empty()) {
            return values.front();
        }
    }
    return {};
}

}  // namespace

bool DiscoInfo::Has(const std::string& feature) const {
    return std::find(features.begin(), features.end(), feature) != features.end();
}

DiscoInfo ReadDiscoInfo(LmMessageNode* query) {
    DiscoInfo info;
    StanzaTree::EachChild(query, "identity", Ns::kDiscoInfo, [&](LmMessageNode* identity) {
        info.identities.push_back({Attribute(identity, "category"), Attribute(identity, "type"),
                                   Attribute(identity, "xml:lang"), Attribute(identity, "name")});
    });
    StanzaTree::EachChild(query, "feature", Ns::kDiscoInfo, [&](LmMessageNode* feature) {
        info.features.push_back(Attribute(feature, "var"));
    });
    StanzaTree::EachChild(query, "x", Ns::kDataForms, [&](LmMessageNode* form) {
        // Forms of another type, such as "submit", are not part of what a client says about
        // itself.
        if (Attribute(form, "type") == "result") {
            info.forms.push_back(ReadForm(form));
        }
    });
    return info;
}

// Two sides must reach the same bytes however the answer was ordered, so everything is sorted
// first, on copies that leave `info` as it was. The identity client, pc, no language, "Pawpalio"
// with the features "b" and "a" gives "client/pc//Pawpalio<a<b<".
std::string CapsVerificationText(const DiscoInfo& info) {
    std::vector<DiscoInfo::Identity> identities = info.identities;
    std::sort(identities.begin(), identities.end(), [](const auto& a, const auto& b) {
        return std::tie(a.category, a.type, a.lang) < std::tie(b.category, b.type, b.lang);
    });
    std::vector<std::string> features = info.features;
    std::sort(features.begin(), features.end());
    // A form without a FORM_TYPE does not count.
    std::vector<DiscoInfo::Form> forms;
    std::copy_if(info.forms.begin(), info.forms.end(), std::back_inserter(forms),
                 [](const DiscoInfo::Form& form) { return !FormType(form).empty(); });
    std::sort(forms.begin(), forms.end(), [](const DiscoInfo::Form& a, const DiscoInfo::Form& b) {
        return FormType(a) < FormType(b);
    });
    std::string text;
    for (const DiscoInfo::Identity& i : identities) {
        text += i.category + "/" + i.type + "/" + i.lang + "/" + i.name + "<";
    }
    for (const std::string& part : features) {
        text += part + "<";
    }
    for (DiscoInfo::Form& form : forms) {
        // The form's type leads its fields wherever it stood in the form, which is why the loop
        // below passes over FORM_TYPE.
        text += FormType(form) + "<";
        std::sort(form.begin(), form.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [var, values] : form) {
            if (var == "FORM_TYPE") {
                continue;
            }
            text += var + "<";
            // Values are sorted within their field: "os" with "b" and "a" adds "os<a<b<".
            std::sort(values.begin(), values.end());
            for (const std::string& value : values) {
                text += value + "<";
            }
        }
    }
    return text;
}

std::string CapsVer(const DiscoInfo& info) {
    const std::string text = CapsVerificationText(info);
    // The raw digest of 20 bytes is encoded, not its hexadecimal form, which gives 28 characters.
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1)
        .toBase64()
        .toStdString();
}

// The order of the features here does not affect the hash, as they are sorted before hashing. The
// empty third field of the identity is its language and still gets its slash in the text.
const DiscoInfo& OwnDiscoInfo() {
    // What the program really does with each: XHTML bodies are not shown as such, so that
    // is not among them.
    static const DiscoInfo info{
        {{"client", "pc", "", "Pawpalio"}},
        {Ns::kDiscoInfo, Ns::kCaps, Ns::kReceipts, Ns::kChatStates, Ns::kCarbons, Ns::kPing,
         Ns::kTime, Ns::kVersion, ACTION_NAMESPACE},
        {}};
    return info;
}

const std::string& OwnCapsVer() {
    static const std::string ver = CapsVer(OwnDiscoInfo());
    return ver;
}
