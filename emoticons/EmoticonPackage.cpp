#include "emoticons/EmoticonPackage.h"

std::string ModelFolder(const std::string& path, std::uint32_t model) {
    for (const EmoticonModel& m : EMOTICON_MODELS) {
        if (m.bit == model) {
            return path + m.folder;
        }
    }
    return path;
}
