#include "app/LineEditor.h"

#include <histedit.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "app/TerminalInput.h"
#include "common/Interrupt.h"

struct LineEditor::Library {
    EditLine* editor = nullptr;
    History* history = nullptr;
    HistEvent event{};
};

namespace {

// The history file in the user's home folder; empty when there is no home.
std::string historyPath() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + "/.reldb_history";
}

extern "C" char* promptOf(EditLine* editor) {
    void* data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return static_cast<std::string*>(data)->data();
}

// A byte that is no character of the locale stands in the line as one of
// these, and goes back into the line as that byte: nothing typed is lost.
constexpr wchar_t escapedBytes = 0xDC00;
bool isEscapedByte(wchar_t c) { return c >= escapedBytes + 0x80 && c <= escapedBytes + 0xFF; }

// Waits for one byte of standard input and appends it: 1 when read, 0 at end
// of input, -1 when an interrupt was requested or the read failed. The wait is
// TerminalInput's, which sees a Ctrl-C that comes while the editor works on
// earlier keys.
int readByte(std::string& bytes) {
    while (true) {
        if (!waitForInput()) return -1;
        char byte = 0;
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count == 1) {
            bytes += byte;
            return 1;
        }
        if (count == 0) return 0;
        if ((errno != EINTR && errno != EAGAIN) || interruption::requested()) return -1;
    }
}

// Reads one character for the editor (its EL_GETCFN): 1 when read, 0 at end
// of input, -1 when an interrupt was requested, so that el_wgets gives up the
// line, or when the read failed.
extern "C" int readCharacter(EditLine*, wchar_t* character) {
    static std::string held;  // bytes read that do not make a character yet
    while (true) {
        if (!held.empty()) {
            std::mbstate_t state{};
            std::size_t used = std::mbrtowc(character, held.data(), held.size(), &state);
            if (used != static_cast<std::size_t>(-2)) {
                if (used == static_cast<std::size_t>(-1)) {
                    *character = escapedBytes + static_cast<unsigned char>(held.front());
                    used = 1;
                }
                held.erase(0, std::max<std::size_t>(used, 1));
                return 1;
            }
        }
        const int read = readByte(held);
        if (read == 0 && !held.empty()) {  // the end of input cuts a character short
            *character = escapedBytes + static_cast<unsigned char>(held.front());
            held.erase(0, 1);
            return 1;
        }
        if (read < 0) held.clear();
        if (read <= 0) return read;
    }
}

// The line in the bytes of the locale, escaped bytes as themselves.
std::string narrowed(const wchar_t* text, int count) {
    std::string bytes;
    std::mbstate_t state{};
    char character[MB_LEN_MAX];
    for (int i = 0; i < count; ++i) {
        if (isEscapedByte(text[i])) {
            bytes += static_cast<char>(text[i] - escapedBytes);
            continue;
        }
        const std::size_t length = std::wcrtomb(character, text[i], &state);
        if (length != static_cast<std::size_t>(-1)) bytes.append(character, length);
    }
    return bytes;
}

// Ctrl-D ends input at an empty line, without writing "^D" as libedit's own
// binding does, and deletes the character under the cursor otherwise.
extern "C" unsigned char endOrDelete(EditLine* editor, int) {
    const LineInfoW* line = el_wline(editor);
    if (line->buffer == line->lastchar) return CC_EOF;
    if (line->cursor == line->lastchar) return CC_NORM;
    el_cursor(editor, 1);
    el_wdeletestr(editor, 1);
    return CC_REFRESH;
}

}  // namespace

bool LineEditor::usable() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

LineEditor::LineEditor(std::string prompt)
    : library(std::make_unique<Library>()), prompt(std::move(prompt)), historyFile(historyPath()) {
    // Multibyte characters are edited as characters, in the locale's character
    // set, or in UTF-8 when the locale is plain ASCII (as it is when none is
    // set). Nothing else of the program reads the C locale.
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::string_view(locale) == "C" || std::string_view(locale) == "POSIX")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    library->history = history_init();
    history(library->history, &library->event, H_SETSIZE, historySize);
    history(library->history, &library->event, H_SETUNIQUE, 1);
    if (!historyFile.empty()) history(library->history, &library->event, H_LOAD, historyFile.c_str());

    library->editor = el_init("reldb", stdin, stdout, stderr);
    el_set(library->editor, EL_CLIENTDATA, &this->prompt);
    el_set(library->editor, EL_GETCFN, readCharacter);
    el_set(library->editor, EL_PROMPT, promptOf);
    el_set(library->editor, EL_EDITOR, "emacs");
    el_set(library->editor, EL_HIST, history, library->history);
    // Ctrl-R searches the history backwards, as in other shells.
    el_set(library->editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
    // Named in wide text: libedit keeps these pointers, where it would copy
    // narrow ones and never free the copies.
    el_wset(library->editor, EL_ADDFN, L"reldb-end-or-delete", L"End input at an empty line, or delete a character",
            endOrDelete);
    el_set(library->editor, EL_BIND, "^D", "reldb-end-or-delete", nullptr);
    // The user's own key bindings, from ~/.editrc.
    el_source(library->editor, nullptr);
}

LineEditor::~LineEditor() {
    el_end(library->editor);
    history_end(library->history);
}

LineEditor::int_type LineEditor::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    int count = 0;
    const wchar_t* read = el_wgets(library->editor, &count);
    // End of input, or Ctrl-C, which the console loop sees as a dropped line.
    if (read == nullptr || count <= 0) return traits_type::eof();
    line = narrowed(read, count);
    std::string entry = line;
    if (entry.ends_with('\n')) entry.pop_back();
    if (entry.find_first_not_of(" \t\r") != std::string::npos) {
        history(library->history, &library->event, H_ENTER, entry.c_str());
        if (!historyFile.empty()) history(library->history, &library->event, H_SAVE, historyFile.c_str());
    }
    setg(line.data(), line.data(), line.data() + line.size());
    return traits_type::to_int_type(line.front());
}
