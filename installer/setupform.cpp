#include "installer/setupform.h"

#include <array>

#include "installer/lineinput.h"
#include "platform/platform.h"

namespace zel {

namespace {

using namespace PcColor;

// Code-page 437 frame characters.
constexpr char kShade = '\xB0';        // 176
constexpr char kTeeLeft = '\xB9';      // 185
constexpr char kVertical = '\xBA';     // 186
constexpr char kTopRight = '\xBB';     // 187
constexpr char kBottomRight = '\xBC';  // 188
constexpr char kBottomLeft = '\xC8';   // 200
constexpr char kTopLeft = '\xC9';      // 201
constexpr char kTeeUp = '\xCA';        // 202
constexpr char kTeeDown = '\xCB';      // 203
constexpr char kTeeRight = '\xCC';     // 204
constexpr char kHorizontal = '\xCD';   // 205

struct FieldLayout {
    char letter;
    int row;
    std::string_view label;  // blue on cyan from column 14
    int labelTail;           // blanks in black on cyan between the label and the box
    int boxFirst;
    int boxLast;
    int editCol;    // where the editor clears and reads
    int editWidth;  // how many blanks it clears
};

constexpr std::array<FieldLayout, 6> kFields{{
    {'A', 7, "NOTHING  : ", 0, 25, 70, 25, 46},
    {'B', 9, "SysOp First Name : ", 0, 33, 70, 33, 38},
    {'C', 11, "SysOp Last Name  : ", 0, 33, 70, 33, 38},
    {'D', 13, "NOTHING HERE     : ", 0, 33, 70, 33, 38},
    {'F', 17, "NOTHING HERE        : ", 0, 36, 53, 46, 25},
    {'G', 19, "Time Limit for User (10 to 90):", 1, 46, 53, 46, 25},
}};

const FieldLayout* FindField(char letter) {
    for (const auto& field : kFields) {
        if (field.letter == letter) return &field;
    }
    return nullptr;
}

const FieldLayout* FieldOnRow(int row) {
    for (const auto& field : kFields) {
        if (field.row == row) return &field;
    }
    return nullptr;
}

std::string ShownText(char letter, const SetupValues& values) {
    switch (letter) {
        case 'A': return "This Space Reserved For Future Version";
        case 'B': return values.sysopFirstName;
        case 'C': return values.sysopLastName;
        case 'G': return values.timeLimit;
        default: return "RESERVED";
    }
}

std::string Repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

void WriteIn(PcConsole& console, int foreground, int background, std::string_view text) {
    console.SetColor(foreground, background);
    console.Write(text);
}

// The outer frame beside the inner box: columns 1 to 6, and 75 to 80 on row 6; on rows 7 to 22
// column 75 is the shade of the box's shadow and the right edge starts at column 76.
constexpr std::string_view kOuterLeft = " \xBA    ";
constexpr std::string_view kOuterRight = "    \xBA ";
constexpr std::string_view kShadowRight = "\xB0";
constexpr std::string_view kRightEdge = "   \xBA ";

void DrawInnerRow(PcConsole& console, std::string_view inner) {
    WriteIn(console, black, lightGrey, kOuterLeft);
    WriteIn(console, black, cyan, inner);
    WriteIn(console, black, blue, kShadowRight);
    WriteIn(console, black, lightGrey, kRightEdge);
}

void DrawEmptyInnerRow(PcConsole& console) {
    DrawInnerRow(console, std::string{kVertical, kVertical} + Repeat(' ', 64) + kVertical +
                              kVertical);
}

void DrawFieldRow(PcConsole& console, const FieldLayout& field) {
    WriteIn(console, black, lightGrey, kOuterLeft);
    WriteIn(console, black, cyan, std::string{kVertical, kVertical, ' ', '['});
    WriteIn(console, red, cyan, std::string(1, field.letter));
    WriteIn(console, black, cyan, "] ");
    WriteIn(console, blue, cyan, field.label);
    WriteIn(console, black, cyan, Repeat(' ', field.labelTail));
    WriteIn(console, blue, lightGrey, Repeat(' ', field.boxLast - field.boxFirst + 1));
    WriteIn(console, black, cyan, Repeat(' ', 72 - field.boxLast) + kVertical + kVertical);
    WriteIn(console, black, blue, kShadowRight);
    WriteIn(console, black, lightGrey, kRightEdge);
}

// A full-width row of the outer frame: a blank, `left`, 76 of `fill`, `right`, a blank.
std::string OuterRow(char left, char fill, char right) {
    return std::string(1, ' ') + left + Repeat(fill, 76) + right + ' ';
}

void DrawFrameRows(PcConsole& console) {
    WriteIn(console, black, lightGrey, OuterRow(kTopLeft, kHorizontal, kTopRight));  // row 1
    WriteIn(console, black, lightGrey,
            std::string(" ") + kVertical + Repeat(' ', 19) +
                "Zelgarth ver 6.01 Installation Routine" + Repeat(' ', 19) + kVertical + " ");
    WriteIn(console, black, lightGrey, OuterRow(kTeeRight, kHorizontal, kTeeLeft));  // row 3

    WriteIn(console, black, lightGrey, kOuterLeft);  // row 4
    WriteIn(console, magenta, lightGrey,
            Repeat(' ', 13) + "Press Letter A-G to Edit or Q to Quit/Save");
    WriteIn(console, black, lightGrey, Repeat(' ', 17) + kVertical + " ");
    WriteIn(console, black, lightGrey, OuterRow(kVertical, ' ', kVertical));  // row 5

    WriteIn(console, black, lightGrey, kOuterLeft);  // row 6: the inner box opens
    WriteIn(console, black, cyan,
            std::string{kTopLeft, kTeeDown} + Repeat(kHorizontal, 64) + kTeeDown + kTopRight);
    WriteIn(console, black, lightGrey, kOuterRight);
    for (int row = 7; row <= 20; ++row) {
        if (const FieldLayout* field = FieldOnRow(row)) {
            DrawFieldRow(console, *field);
        } else {
            DrawEmptyInnerRow(console);
        }
    }
    DrawInnerRow(console, std::string{kBottomLeft, kTeeUp} + Repeat(kHorizontal, 64) + kTeeUp +
                              kBottomRight);  // row 21

    WriteIn(console, black, lightGrey, std::string(" ") + kVertical + Repeat(' ', 5));  // row 22
    WriteIn(console, black, blue, Repeat(kShade, 68));
    WriteIn(console, black, lightGrey, kRightEdge);
    WriteIn(console, black, lightGrey, OuterRow(kVertical, ' ', kVertical));            // row 23
    WriteIn(console, black, lightGrey, OuterRow(kBottomLeft, kHorizontal, kBottomRight));  // 24
}

// A value is written whole from the start of its box: a long one runs on over the frame.
void DrawValues(PcConsole& console, const SetupValues& values) {
    console.SetColor(darkGrey, lightGrey);
    for (const auto& field : kFields) {
        console.SetCursor(field.row, field.boxFirst);
        console.WriteLine(ShownText(field.letter, values));
    }
}

void ShowSavedMessage(PcConsole& console) {
    console.ClearScreen();
    console.WriteLine("");
    console.WriteLine(kSavedMessage);
    console.WriteLine("");
    console.SetColor(lightGrey, black);
}

char UpperCase(std::uint8_t ascii) {
    const char ch = static_cast<char>(ascii);
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

}  // namespace

void DrawForm(PcConsole& console, const SetupValues& values) {
    // The clear keeps the colours of before (row 25 shows them); the frame sets its own.
    console.ClearScreen();
    console.SetColor(black, lightGrey);
    // Each row is 80 characters, so the cursor wraps to the start of the next one by itself.
    DrawFrameRows(console);
    DrawValues(console, values);
}

std::string TimeLimitFromAnswer(std::string_view answer) {
    const double minutes = LeadingNumber(answer);
    if (!answer.empty() && minutes > 9 && minutes < 91) return std::string(answer);
    return "60";
}

void ApplyAnswer(char field, std::string_view answer, SetupValues& values) {
    switch (field) {
        case 'B':
            if (!answer.empty()) values.sysopFirstName = answer;
            break;
        case 'C':
            if (!answer.empty()) values.sysopLastName = answer;
            break;
        case 'G': values.timeLimit = TimeLimitFromAnswer(answer); break;
        default: break;  // A, D and F hold nothing
    }
}

void EditField(char letter, PcConsole& console, ConsoleKeys& keys, SetupValues& values) {
    const FieldLayout* field = FindField(letter);
    if (field == nullptr) return;
    console.SetColor(lightGrey, blue);
    console.SetCursor(field->row, field->editCol);
    console.Write(Repeat(' ', field->editWidth));
    console.SetCursor(field->row, field->editCol);
    ApplyAnswer(letter, LineInput(console, keys), values);
}

FormEnd RunSetupForm(PcConsole& console, ConsoleKeys& keys, FileSystem& files,
                     SetupValues& values) {
    for (;;) {
        DrawForm(console, values);
        BiosKey key;
        for (;;) {
            console.SetColor(darkGrey, lightGrey);
            console.SetCursor(22, 71);
            if (auto waiting = keys.Poll()) {
                key = *waiting;
                break;
            }
            keys.Idle();
        }
        // Extended keys carry NUL and fall through to a redraw.
        const char letter = UpperCase(key.ascii);
        if (letter == 'X') {
            console.ClearScreen();
            return FormEnd::Abandoned;
        }
        if (letter == 'Q') break;
        EditField(letter, console, keys, values);
    }
    SaveSetupFiles(files, values);
    ShowSavedMessage(console);
    return FormEnd::Saved;
}

}  // namespace zel
