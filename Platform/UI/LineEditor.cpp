#include "Platform/UI/LineEditor.hpp"

#include <histedit.h>
#include <unistd.h>

#include <cstdio>

namespace platform::ui {

namespace {

constexpr int kHistorySize = 500;

// libedit asks for the prompt through a plain function; the editor's client
// data is its text.
char* promptOf(EditLine* editLine) {
    void* data = nullptr;
    el_get(editLine, EL_CLIENTDATA, &data);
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
        if (editLine) el_end(editLine);
        if (lines) history_end(lines);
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

    state->editLine = el_init_fd("vellicor", state->in, state->out, errors, ::fileno(state->in),
                                 ::fileno(state->out), ::fileno(errors));
    state->lines = history_init();
    if (!state->editLine || !state->lines) return nullptr;
    HistEvent event;
    history(state->lines, &event, H_SETSIZE, kHistorySize);
    history(state->lines, &event, H_SETUNIQUE, 1);
    el_set(state->editLine, EL_CLIENTDATA, &state->prompt);
    el_set(state->editLine, EL_PROMPT, &promptOf);
    el_set(state->editLine, EL_EDITOR, "emacs");
    // Ctrl-C and the like put the terminal's settings back before they act.
    el_set(state->editLine, EL_SIGNAL, 1);
    el_set(state->editLine, EL_HIST, history, state->lines);
    return std::unique_ptr<LineEditor>(new LineEditor(std::move(state)));
}

std::optional<std::string> LineEditor::readLine() {
    int count = 0;
    const char* line = el_gets(state_->editLine, &count);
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
        history(state_->lines, &event, H_ENTER, text.c_str());
    }
    return text;
}

} // namespace platform::ui
