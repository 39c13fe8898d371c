#include "platform/shared/KeyGuide.h"

#include <algorithm>

namespace racer {

std::string keyGuideUsage() {
    std::size_t widest = 0;
    for (const KeyGuideEntry& entry : kKeyGuide) {
        widest = std::max(widest, entry.keys.size());
    }
    std::string text;
    for (const KeyGuideEntry& entry : kKeyGuide) {
        text += "  ";
        text += entry.keys;
        text.append(widest + 2 - entry.keys.size(), ' ');
        text += entry.action;
        text += '\n';
    }
    return text;
}

std::string keyGuideLines() {
    std::string text;
    for (const KeyGuideEntry& entry : kKeyGuide) {
        text += entry.keys;
        text += '\t';
        text += entry.action;
        text += '\t';
        text += entry.touch;
        text += '\n';
    }
    return text;
}

}  // namespace racer
