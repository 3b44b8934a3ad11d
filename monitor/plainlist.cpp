#include "monitor/plainlist.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "line/utf8.h"

namespace zel::zelmon {

namespace {

constexpr ListField kFields[] = {ListField::Node, ListField::Caller, ListField::Speed,
                                 ListField::Left, ListField::Doing,  ListField::Idle};

bool AlignedRight(ListField field) {
    return field == ListField::Node || field == ListField::Left || field == ListField::Idle;
}

// One line's code page 437 text as the terminal or script gets it: control codes as printable
// stand-ins (a name holds no escape sequence on the way out), the rest as their glyphs.
std::string Printable(const std::string& text, bool unicode) {
    std::string out;
    for (const char ch : text) {
        const auto code = static_cast<std::uint8_t>(ch);
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && !unicode)) {
            out.push_back(Cp437ToAscii(code));
        } else if (code >= 0x80) {
            out += Cp437ToUtf8(std::string_view(&ch, 1));
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

}  // namespace

std::vector<ListedNode> GatherNodes(const std::string& directory, std::chrono::milliseconds patience) {
    NodeWatch watch(directory);
    watch.Rescan();
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        watch.ReadWaiting();
        const auto now = std::chrono::steady_clock::now();
        if (watch.AllAnswered() || now >= end) break;
        std::vector<int> fds;
        watch.AddHandles(fds);
        WaitForInput(fds, std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
    }
    return watch.Nodes();
}

std::string PlainNodeTable(const std::vector<ListedNode>& nodes, SteadyTime now, bool unicode) {
    std::vector<std::vector<std::string>> lines;
    lines.emplace_back();
    for (const ListField field : kFields) lines.back().push_back(FieldName(field));
    for (const ListedNode& node : nodes) {
        lines.emplace_back();
        for (const ListField field : kFields) lines.back().push_back(FieldText(field, node, now));
    }
    std::vector<std::size_t> widths(std::size(kFields), 0);
    for (const auto& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
    }
    std::string table;
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) text += "  ";
            const std::string pad(widths[i] - line[i].size(), ' ');
            text += AlignedRight(kFields[i]) ? pad + line[i] : line[i] + pad;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        table += Printable(text, unicode) + "\n";
    }
    return table;
}

bool OutputIsUnicode() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
        return true;
    }
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return false;
    }
    return true;
}

}  // namespace zel::zelmon
