#include "platform/web/PageProtocol.h"

#include "platform/shared/Frame.h"

namespace racer::page {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Where a button sits among the buttons of a pad's numbers.
std::string slotOf(PadButton button) {
    for (std::size_t i = 0; i < kPadButtonSlots.size(); ++i) {
        if (kPadButtonSlots[i].button == button) {
            return std::to_string(i);
        }
    }
    return "-1";
}

}  // namespace

std::string protocolJson() {
    std::string json = "{\"keyFlags\":{";
    for (std::size_t i = 0; i < kKeyFlags.size(); ++i) {
        json +=
            (i > 0 ? "," : "") + quoted(kKeyFlags[i].name) + ":" + std::to_string(kKeyFlags[i].bit);
    }
    json += "},\"keyTextSize\":" + std::to_string(kKeyTextSize);
    json += ",\"pad\":{\"buttons\":[";
    for (std::size_t i = 0; i < kPadButtonSlots.size(); ++i) {
        json += (i > 0 ? "," : "") + std::to_string(kPadButtonSlots[i].standardIndex);
    }
    json += "],\"present\":" + std::to_string(kPadPresent) +
            ",\"firstButton\":" + std::to_string(kPadFirstButton) +
            ",\"stickX\":" + std::to_string(kPadStickX) +
            ",\"stickY\":" + std::to_string(kPadStickY) +
            ",\"numbers\":" + std::to_string(kPadNumbers);
    // A pad of no standard layout gives only these: its first button and its d-pad's axes.
    json += ",\"otherLayout\":{\"main\":" + slotOf(PadButton::A) +
            ",\"up\":" + slotOf(PadButton::DPadUp) + ",\"down\":" + slotOf(PadButton::DPadDown) +
            ",\"left\":" + slotOf(PadButton::DPadLeft) +
            ",\"right\":" + slotOf(PadButton::DPadRight) + "}}";
    json += ",\"touchKeys\":[";
    for (std::size_t i = 0; i < kTouchKeys.size(); ++i) {
        const TouchKey& key = kTouchKeys[i];
        json += (i > 0 ? "," : "") + std::string("{\"label\":") + quoted(key.label) +
                ",\"control\":" + std::to_string(i) +
                ",\"group\":" + (key.inCross ? "\"cross\"" : "\"keys\"") +
                ",\"column\":" + std::to_string(key.column) +
                ",\"row\":" + std::to_string(key.row) + "}";
    }
    json += "],\"layout\":{\"picture\":" + std::to_string(kLayoutPicture) +
            ",\"cross\":" + std::to_string(kLayoutCross) +
            ",\"keys\":" + std::to_string(kLayoutButtons) + "}";
    json += ",\"frame\":{\"width\":" + std::to_string(kFrameWidth) +
            ",\"height\":" + std::to_string(kFrameHeight) + "}}";
    return json;
}

}  // namespace racer::page
