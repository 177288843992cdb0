#include "Platform/UI/LineEditor.hpp"

#include <dlfcn.h>
#include <histedit.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <type_traits>

namespace platform::ui {

namespace {

constexpr int kHistorySize = 500;

/// libedit's functions, from the library loaded on first use: only a session
/// typed at a terminal needs it, and every start of a program would
/// otherwise pay for loading it and the libraries it needs (the cold start
/// of docs/performance.md).
struct Libedit {
    decltype(&el_init_fd) initFd = nullptr;
    decltype(&el_end) end = nullptr;
    decltype(&el_gets) gets = nullptr;
    decltype(&el_set) set = nullptr;
    decltype(&el_get) get = nullptr;
    decltype(&history_init) historyInit = nullptr;
    decltype(&history_end) historyEnd = nullptr;
    /// history(): one call for each operation on a history.
    decltype(&::history) historyOp = nullptr;
};

/// The library (Debian's libedit2), or none when it cannot be loaded. It
/// stays loaded for the rest of the process.
const Libedit* libedit() {
    static const std::optional<Libedit> loaded = []() -> std::optional<Libedit> {
        void* handle = ::dlopen("libedit.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::nullopt;
        Libedit functions;
        bool found = true;
        auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            found = found && function != nullptr;
        };
        bind(functions.initFd, "el_init_fd");
        bind(functions.end, "el_end");
        bind(functions.gets, "el_gets");
        bind(functions.set, "el_set");
        bind(functions.get, "el_get");
        bind(functions.historyInit, "history_init");
        bind(functions.historyEnd, "history_end");
        bind(functions.historyOp, "history");
        if (!found) return std::nullopt;
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}

/// libedit reads and draws characters in the locale of the thread that calls
/// it, and in the "C" locale (the program's: it never sets one) it drops
/// every byte past ASCII, the letters of a password or a comment among them.
/// While one of these lives, the calling thread's characters are UTF-8, the
/// events' encoding; the rest of the program keeps its locale. Without a
/// UTF-8 locale on the machine, the thread keeps its own.
class Utf8Characters {
public:
    Utf8Characters() : previous_(utf8() ? ::uselocale(utf8()) : nullptr) {}
    ~Utf8Characters() {
        if (previous_) ::uselocale(previous_);
    }
    Utf8Characters(const Utf8Characters&) = delete;
    Utf8Characters& operator=(const Utf8Characters&) = delete;

private:
    static locale_t utf8() {
        // Made once, kept for the rest of the process.
        static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return locale;
    }
    locale_t previous_;
};

// libedit asks for the prompt through a plain function; the editor's client
// data is its text.
char* promptOf(EditLine* editLine) {
    void* data = nullptr;
    libedit()->get(editLine, EL_CLIENTDATA, &data);
    static char empty[] = "";
    return data ? static_cast<std::string*>(data)->data() : empty;
}

} // namespace

struct LineEditor::State {
    std::string prompt;
    FILE* in = nullptr;
    FILE* out = nullptr;
    /// The files were opened from a terminal's path (not standard input and output).
    bool ownsFiles = false;
    EditLine* editLine = nullptr;
    History* lines = nullptr;

    ~State() {
        // Puts the terminal's settings back.
        if (editLine) libedit()->end(editLine);
        if (lines) libedit()->historyEnd(lines);
        if (ownsFiles) {
            if (in) std::fclose(in);
            if (out) std::fclose(out);
        }
    }
};

LineEditor::LineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}

LineEditor::~LineEditor() = default;

std::unique_ptr<LineEditor> LineEditor::open(const std::string& terminalPath, std::string prompt) {
    auto state = std::make_unique<State>();
    state->prompt = std::move(prompt);
    FILE* errors = stderr;
    if (terminalPath.empty()) {
        state->in = stdin;
        state->out = stdout;
    } else {
        state->ownsFiles = true;
        state->in = std::fopen(terminalPath.c_str(), "r");
        state->out = std::fopen(terminalPath.c_str(), "w");
        errors = state->out;
    }
    if (!state->in || !state->out || ::isatty(::fileno(state->in)) != 1) return nullptr;
    const auto* edit = libedit();
    if (!edit) return nullptr;

    // The editor takes its character set from the locale it starts in.
    const Utf8Characters characters;
    state->editLine = edit->initFd("vellicor", state->in, state->out, errors, ::fileno(state->in),
                                   ::fileno(state->out), ::fileno(errors));
    state->lines = edit->historyInit();
    if (!state->editLine || !state->lines) return nullptr;
    HistEvent event;
    edit->historyOp(state->lines, &event, H_SETSIZE, kHistorySize);
    edit->historyOp(state->lines, &event, H_SETUNIQUE, 1);
    edit->set(state->editLine, EL_CLIENTDATA, &state->prompt);
    edit->set(state->editLine, EL_PROMPT, &promptOf);
    edit->set(state->editLine, EL_EDITOR, "emacs");
    // Ctrl-C and the like put the terminal's settings back before they act.
    edit->set(state->editLine, EL_SIGNAL, 1);
    edit->set(state->editLine, EL_HIST, edit->historyOp, state->lines);
    return std::unique_ptr<LineEditor>(new LineEditor(std::move(state)));
}

std::optional<std::string> LineEditor::readLine() {
    const Utf8Characters characters;
    int count = 0;
    const char* line = libedit()->gets(state_->editLine, &count);
    if (!line || count <= 0) {
        // The input ended on the prompt's line: what follows starts a new one.
        std::fputs("\n", state_->out);
        std::fflush(state_->out);
        return std::nullopt;
    }
    std::string text(line, static_cast<std::size_t>(count));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.find_first_not_of(" \t") != std::string::npos) {
        HistEvent event;
        libedit()->historyOp(state_->lines, &event, H_ENTER, text.c_str());
    }
    return text;
}

} // namespace platform::ui
