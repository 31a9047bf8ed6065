/*
 * Generates the robot's program: the template is read, a switch is built that turns an emoticon
 * number into the MWC item to play, and the switch is put in ahead of the marker line. Both early
 * returns of GenerateProgram leave the stick's previous program in place.
 */
#include "emoticons/ProgramGeneration.h"

#include <algorithm>
#include <new>

#include "emoticons/EmoticonStore.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/FileUtils.h"

int ReplaceFirst(std::string& text, const std::string& search, const std::string& replacement) {
    const std::size_t at = text.find(search);
    if (at == std::string::npos) {
        return 1;
    }
    try {
        std::string replaced;
        replaced.reserve(text.size() - search.size() + replacement.size());
        replaced.append(text, 0, at).append(replacement).append(text, at + search.size());
        text.swap(replaced);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

std::string EmoticonStore::BuildActionSwitch(std::uint32_t model) const {
    std::string dispatch;
    std::string cases;
    int k = 0;
    for (const EmoticonPackage& package : packages) {
        // k counts only the packages chosen for this model, so the numbers have no gaps: of three
        // packages with the second not chosen, the first gets case 0 and FIRST_MCID, the third
        // case 1 and FIRST_MCID + 1.
        if ((package.selectedModels & model) == 0) {
            continue;
        }
        const std::string number = std::to_string(k);
        // CheckProgram looks for these exact texts, and for the PLAY line directly after its
        // label; change both together.
        dispatch +=
            "IF:__cmrcode_emoticonCode:==:" + number + ":__cmrcode___actioncase" + number + "\r\n";
        cases += ":__cmrcode___actioncase" + number + "\r\n" +
                 "PLAY:MWCID:" + std::to_string(FIRST_MCID + k) + "\r\n" +
                 "SET:__cmrcode_knownAction:1\r\n" + "GO:__cmrcode___actionswitch0break\r\n";
        ++k;
    }
    // The jump between the two parts keeps a number without a case from running into the first
    // one.
    return dispatch + "GO:__cmrcode___actionswitch0break\r\n" + cases +
           ":__cmrcode___actionswitch0break\r\n";
}

int EmoticonStore::GenerateProgram(std::uint32_t model, const std::string& imagesFolder) {
    std::string text;
    if (ReadWholeFile(ResolveCaseInsensitive(imagesFolder + PROGRAM_TEMPLATE), text) != 0) {
        return 5;
    }
    // The template is a text: it ends at its first zero byte.
    text.resize(std::min(text.size(), text.find('\0')));
    if (text.empty()) {
        return 6;
    }
    ReplaceFirst(text, PROGRAM_MARKER, BuildActionSwitch(model) + PROGRAM_MARKER);
    stick.program = std::move(text);
    return 0;
}
