/*
 * Formats the two key tables as text, padded into columns for the usage or parted by tabs for the
 * page, with one helper per format serving both tables.
 */
#include "platform/shared/KeyGuide.h"

#include <algorithm>
#include <span>

namespace racer {

namespace {

std::string usageOf(std::span<const KeyGuideEntry> guide) {
    std::size_t widest = 0;
    for (const KeyGuideEntry& entry : guide) {
        widest = std::max(widest, entry.keys.size());
    }
    std::string text;
    for (const KeyGuideEntry& entry : guide) {
        text += "  ";
        text += entry.keys;
        // Pads to two spaces past the longest keys: in the game's table those take 20 characters,
        // so "Space" gets 17.
        text.append(widest + 2 - entry.keys.size(), ' ');
        text += entry.action;
        text += '\n';
    }
    return text;
}

std::string linesOf(std::span<const KeyGuideEntry> guide) {
    std::string text;
    for (const KeyGuideEntry& entry : guide) {
        text += entry.keys;
        text += '\t';
        text += entry.action;
        text += '\t';
        // An empty touch name still follows its tab, so each line keeps three fields.
        text += entry.touch;
        text += '\n';
    }
    return text;
}

}  // namespace

std::string keyGuideUsage() {
    return usageOf(kKeyGuide);
}

std::string viewerKeyGuideUsage() {
    return usageOf(kViewerKeyGuide);
}

std::string keyGuideLines() {
    return linesOf(kKeyGuide);
}

std::string viewerKeyGuideLines() {
    return linesOf(kViewerKeyGuide);
}

}  // namespace racer
