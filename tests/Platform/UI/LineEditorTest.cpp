#include "Platform/UI/LineEditor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using platform::ui::LineEditor;

namespace {

/// A pseudo-terminal: the editor works on its terminal side, the test types
/// on the other and drains what the editor draws there.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        path_ = ::ptsname(master_);
        // Raw, as the editor sets it while it reads: what is typed before the
        // editor asks reaches it byte for byte.
        const int terminal = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios settings{};
        ::tcgetattr(terminal, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(terminal, TCSANOW, &settings);
        ::close(terminal);
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& path() const { return path_; }
    void type(const std::string& keys) const { ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
    /// Reads what the editor drew, so that the terminal never fills.
    void drain() const {
        char buffer[4096];
        pollfd ready{master_, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
            if (::read(master_, buffer, sizeof buffer) <= 0) break;
        }
    }

private:
    int master_ = -1;
    std::string path_;
};

} // namespace

// What a person types reaches the events as typed, letters beyond ASCII
// too (a password, an address, a comment), whatever the program's locale.
TEST(LineEditorTest, ALineKeepsEveryCharacterTyped) {
    const std::vector<std::string> lines{
        "type Feedback.comment Crème brûlée, 東京 ✓",
        "sign-in alice pässwörd",
        "expect café",
    };
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    auto editor = LineEditor::open(terminal.path(), "> ");
    if (!editor) GTEST_SKIP() << "libedit is not installed";
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        terminal.type(line + "\r");
        const auto read = editor->readLine();
        terminal.drain();
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, line);
    }
}
