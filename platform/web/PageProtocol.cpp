/*
 * Builds one JSON object out of the shared tables, the layout offsets, the pad shares and the
 * frame size. protocolJson appends section after section to one string, with the braces and commas
 * inside the literals, so a section added or moved must keep the nesting balanced. Names and
 * labels go between the quotes unescaped, so the tables must hold no quote, backslash or control
 * character. PageWindow::start hands the text to the page's script.
 */
#include "platform/web/PageProtocol.h"

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/shared/Frame.h"
#include "platform/web/PageLayout.h"

namespace racer::page {

namespace {

// The text is written by appending pieces only: GCC 12 misreads a literal added to a temporary
// string as an overlapping copy when it inlines it (-Wrestrict).
void add(std::string& json, std::initializer_list<std::string_view> pieces) {
    // The views may point into temporary strings from number and slotOf, which live only until the
    // calling statement ends, so they are copied at once.
    for (const std::string_view piece : pieces) {
        json.append(piece);
    }
}

std::string number(std::integral auto value) {
    return std::to_string(value);
}

// Where a button sits among the buttons of a pad's numbers.
std::string slotOf(PadButton button) {
    // The result is the place in the table, not the browser's index: DPadUp gives 6, though its
    // standardIndex is 12.
    for (std::size_t i = 0; i < kPadButtonSlots.size(); ++i) {
        if (kPadButtonSlots[i].button == button) {
            return number(i);
        }
    }
    return "-1";
}

}  // namespace

std::string protocolJson() {
    std::string json = "{\"keyFlags\":{";
    for (std::size_t i = 0; i < kKeyFlags.size(); ++i) {
        add(json, {i > 0 ? "," : "", "\"", kKeyFlags[i].name, "\":", number(kKeyFlags[i].bit)});
    }
    add(json, {"},\"keyTextSize\":", number(kKeyTextSize), ",\"pad\":{\"buttons\":["});
    for (std::size_t i = 0; i < kPadButtonSlots.size(); ++i) {
        // Array position is the slot and the value the browser's index, so slot 4 (Back) holds 8.
        add(json, {i > 0 ? "," : "", number(kPadButtonSlots[i].standardIndex)});
    }
    add(json, {"],\"present\":", number(kPadPresent), ",\"firstButton\":", number(kPadFirstButton),
               ",\"stickX\":", number(kPadStickX), ",\"stickY\":", number(kPadStickY),
               ",\"numbers\":", number(kPadNumbers)});
    // A pad of no standard layout gives only these: its first button and its d-pad's axes.
    add(json,
        {",\"otherLayout\":{\"main\":", slotOf(PadButton::A), ",\"up\":", slotOf(PadButton::DPadUp),
         ",\"down\":", slotOf(PadButton::DPadDown), ",\"left\":", slotOf(PadButton::DPadLeft),
         ",\"right\":", slotOf(PadButton::DPadRight), "}}"});
    add(json, {",\"touchKeys\":["});
    for (std::size_t i = 0; i < kTouchKeys.size(); ++i) {
        const TouchKey& key = kTouchKeys[i];
        // The control number is the index by which onPadKey looks the key up in kTouchKeys.
        add(json, {i > 0 ? "," : "", "{\"label\":\"", key.label, "\",\"control\":", number(i),
                   ",\"group\":", key.inCross ? "\"cross\"" : "\"keys\"",
                   ",\"column\":", number(key.column), ",\"row\":", number(key.row), "}"});
    }
    add(json,
        {"],\"layout\":{\"picture\":", number(kLayoutPicture), ",\"cross\":", number(kLayoutCross),
         ",\"keys\":", number(kLayoutButtons), ",\"bar\":", number(kLayoutBar), "}"});
    add(json, {",\"bar\":{\"requests\":{"});
    for (std::size_t i = 0; i < kBarRequests.size(); ++i) {
        // onBarRequest indexes kBarRequests with this same number.
        add(json, {i > 0 ? "," : "", "\"", kBarRequests[i].name, "\":", number(i)});
    }
    add(json, {"},\"seekEveryMs\":", number(kBarSeekEveryMs), ",\"seekMs\":", number(kViewerSeekMs),
               ",\"rowCss\":", number(kBarRowCss), "}"});
    add(json, {",\"padKeyShare\":", number(kPadKeyShare), ",\"padGapShare\":", number(kPadGapShare),
               ",\"fingerCss\":", number(kFingerCss)});
    // The last two braces close the frame and the whole object, so further sections go before
    // this.
    add(json, {",\"frame\":{\"width\":", number(kFrameWidth), ",\"height\":", number(kFrameHeight),
               "}}"});
    return json;
}

}  // namespace racer::page
