// The headline entry screen, its confirmation and the word filter, and the append to the shared
// data file under the error trap. Calls the door layer's output, input and display; called by
// the main flow when the caller chose to add a headline.
#include "door/addheadline.h"

#include "door/errortrap.h"
#include "door/textnumbers.h"
#include "doorlayer/input.h"
#include "doorlayer/output.h"
#include "doorlayer/textdisplay.h"

namespace zel {

namespace {

constexpr const char* kForbiddenWords[] = {
    " ASS",     " ASSHOLE", " FUCK",          " SHIT",           " SHITHEAD",
    " CUNT",    " PUSSY",   " BITCH",         " BASTARD",        " MOTHERFUCKER",
    " MOTHER FUCKER", " COCKSUCKER", " COCK SUCKER", " FUCKER",   " FUCKING",
};

constexpr std::size_t kShortestHeadline = 5;
constexpr std::int16_t kLongestHeadline = 78;

std::string ReadConfirmedHeadline(Door& door, const DoorColor& c) {
    for (;;) {
        ClearScreen(door);
        PrintLine(door, c.bold);
        PrintLine(door, c.yellow + "Enter your " + c.cyan + "Zelgarth Headline" + c.yellow +
                            " and press ENTER/RETURN");
        NewLines(door, 1);
        std::string headline;
        std::int16_t longest = kLongestHeadline;
        InputLine(door, c.green + ">", c.backgroundBlue + c.white, headline, longest);
        NewLines(door, 1);
        const std::string answer =
            HotKeyPrompt(door, c.blue + "Is this correct? {" + c.yellow + "Y" + c.blue + "/" +
                                   c.yellow + "N" + c.blue + "}",
                         "YyNn");
        if (answer == "Y") return headline;
    }
}

void ShowRejection(Door& door, const DoorColor& c) {
    ClearScreen(door);
    PrintLine(door, c.bold);
    PrintLine(door, c.red + "Come on! There may be young ones about who might read the words you are");
    PrintLine(door, c.red + "using! Please be a little more careful........");
    NewLines(door, 1);
    PrintLine(door, c.white + "Press any key to continue......");
    GetKey(door);
}

}  // namespace

bool HasForbiddenWord(std::string_view headline) {
    const std::string upper = UpperCase(headline);
    for (const char* word : kForbiddenWords) {
        if (upper.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string WithoutControlCharacters(std::string_view headline) {
    std::string kept;
    for (unsigned char ch : headline) {
        if (ch >= 32 && ch != 127) kept.push_back(static_cast<char>(ch));
    }
    return kept;
}

ScreenedHeadline ScreenHeadline(std::string_view typed) {
    ScreenedHeadline screened;
    screened.text = WithoutControlCharacters(typed);
    if (screened.text.size() > static_cast<std::size_t>(kLongestHeadline)) {
        screened.text.resize(static_cast<std::size_t>(kLongestHeadline));
    }
    if (HasForbiddenWord(screened.text)) {
        screened.verdict = HeadlineVerdict::Forbidden;
    } else if (screened.text.size() < kShortestHeadline) {
        screened.verdict = HeadlineVerdict::TooShort;
    } else {
        screened.verdict = HeadlineVerdict::Store;
    }
    return screened;
}

NextScreen AddHeadline(Door& door, const DoorColor& color) {
    const ScreenedHeadline headline = ScreenHeadline(ReadConfirmedHeadline(door, color));
    if (headline.verdict == HeadlineVerdict::Forbidden) {
        ShowRejection(door, color);
        return NextScreen::Headlines;
    }
    if (headline.verdict == HeadlineVerdict::TooShort) return NextScreen::Headlines;
    Trapped(door, [&] { door.platform.files.AppendLine(kHeadlineFile, headline.text); });
    return NextScreen::Headlines;
}

}  // namespace zel
