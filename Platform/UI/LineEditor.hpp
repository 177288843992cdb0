#pragma once

#include "Platform/Export.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

/// Reads the lines a person types at a terminal, with line editing and a
/// history of the session's lines, through libedit (emacs keys: the arrows,
/// Ctrl-A and Ctrl-E, Ctrl-P and Ctrl-N or up and down through the history,
/// Ctrl-L clears the screen). The prompt and the line being edited are drawn
/// on the terminal itself; the terminal's own settings come back after each
/// line, and when the editor goes.
///
/// One thread at a time: the event driver reads on its reading thread.
class PLATFORM_EXPORT LineEditor {
public:
    /// An editor on the terminal at `terminalPath` (standard input and
    /// output when empty), showing `prompt`; none when that is no terminal
    /// or the editor cannot start there.
    static std::unique_ptr<LineEditor> open(const std::string& terminalPath, std::string prompt);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    /// The next line, without its line end; none at the end of the input
    /// (Ctrl-D on an empty line). A line with more than blanks joins the
    /// history, unless it repeats the one before.
    std::optional<std::string> readLine();

private:
    struct State;
    explicit LineEditor(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform::ui
