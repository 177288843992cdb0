/*
 * Tests the line-driven event driver that launches the app under test and feeds it events from a
 * script or from typed input: taps, life-cycle changes, clock advances, network switches, screen
 * and log checks, and help. DriverFixture gives each test a driver whose launcher builds one
 * window holding a button and a label, and hands it to the shared Application through a
 * RecordingDelegate, which logs each delegate callback by name. A script stops at its first bad
 * line, names its source and line, and returns 1; typed input reports the error and reads on.
 * Application, Window, the console log and the clock are reached through static calls, so tests
 * that run several drivers reset Application and Window between runs.
 */
#include "Platform/UI/EventDriver.hpp"

#include "Platform/Foundation/Clock.hpp"
#include "Platform/Foundation/Console.hpp"
#include "Platform/Foundation/Dispatch.hpp"
#include "Platform/Foundation/LogSink.hpp"
#include "Platform/Foundation/Reachability.hpp"
#include "Platform/UI/Application.hpp"
#include "Platform/UI/Button.hpp"
#include "Platform/UI/EventCommandRegistry.hpp"
#include "Platform/UI/Label.hpp"
#include "Platform/UI/ScrollView.hpp"
#include "Platform/UI/TabBarController.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <variant>

using namespace platform::ui;

namespace {

// Appends each life-cycle callback's name to calls in the order the Application makes them, so a
// test can compare the whole sequence at once; didFinishLaunching also returns true.
class RecordingDelegate : public ApplicationDelegate {
public:
    std::vector<std::string> calls;
    // Set by the launcher before the delegate is handed to the Application, so window() already
    // returns it when the launch callbacks arrive.
    std::shared_ptr<Window> window_;
    std::shared_ptr<Window> window() const override { return window_; }
    void setWindow(std::shared_ptr<Window> w) override { window_ = std::move(w); }
    bool didFinishLaunching(Application&, const nlohmann::json&) override {
        calls.push_back("didFinishLaunching");
        return true;
    }
    void didBecomeActive(Application&) override { calls.push_back("didBecomeActive"); }
    void willResignActive(Application&) override { calls.push_back("willResignActive"); }
    void didEnterBackground(Application&) override { calls.push_back("didEnterBackground"); }
    void willEnterForeground(Application&) override { calls.push_back("willEnterForeground"); }
    void willTerminate(Application&) override { calls.push_back("willTerminate"); }
};

struct DriverFixture : ::testing::Test {
    EventDriver driver;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // Shared by every run() in one test, so the output of successive runs accumulates here.
    std::ostringstream out, err;

    DriverFixture() {
        // The driver calls this for the 'launch' event. The button can be found by its id "press"
        // or its title "Press me", and logs "pressed" on touchUpInside, which expect-log and the
        // press counts rely on; the label gives expect and dump a text, "Hello there".
        driver.launcher = [this] {
            auto root = ViewController::create();
            auto button = Button::create();
            button->setTitle("Press me");
            button->accessibilityIdentifier = "press";
            button->addAction(ControlEvent::touchUpInside, [] { platform::Console::log("pressed"); });
            root->view()->addSubview(button);
            root->view()->addSubview(Label::create("Hello there"));
            delegate->setWindow(Window::create());
            delegate->window()->setRootViewController(root);
            // The delegate is set before launch() so that didFinishLaunching and the calls after
            // it reach the recorder.
            Application::shared().setDelegate(delegate);
            Application::shared().launch();
        };
    }

    // Wraps the script text in a stream and names its source "script", so a failing line is
    // reported as "script:N: ...".
    int run(const std::string& script) {
        std::istringstream in(script);
        return driver.run(in, out, err, "script");
    }
};

} // namespace

TEST_F(DriverFixture, ErrorsNameTheLineAndStopTheRun) {
    struct Case {
        const char* name;
        std::string script;
        std::string error;
    };
    const std::vector<Case> cases{
        {"unknown command", "# setup\n\nwiggle\ndump\n", "script:3: unknown command 'wiggle' ('help' lists the commands)"},
        {"too few arguments", "launch\ntap\n", "script:2: usage: tap ID-OR-LABEL"},
        {"too many arguments", "launch\nselect-tab 1 2\n", "script:2: usage: select-tab N"},
        {"bad number", "advance soon\n", "script:1: not a number of seconds: soon"},
        {"negative time", "advance -5\n", "script:1: time cannot go back: -5"},
        {"bad switch", "network maybe\n", "script:1: usage: network on|off"},
        {"app not launched", "tap press\n", "script:1: the app has not launched yet"},
        {"launched twice", "launch\nlaunch\n", "script:2: the app has already launched"},
        {"launched after terminating", "launch\nterminate\nlaunch\n",
         "script:3: the app has terminated and does not launch again in this run: 'quit' ends it"},
        {"missing view", "launch\ntap nothing-here\n",
         "script:2: no visible view is \"nothing-here\" ('dump' shows the views, with their ids and texts)"},
        {"a label in another case", "launch\ntap press ME\n",
         "script:2: no visible view is \"press ME\" (did you mean \"Press me\"?)"},
        {"an id a letter off", "launch\ntap pres\n", "script:2: no visible view is \"pres\" (did you mean \"press\"?)"},
        {"a text two letters off", "launch\ntype Hello-ther x\n",
         "script:2: no visible view is \"Hello-ther\" (did you mean \"Hello there\"?)"},
        {"a line with its prompt", "launch\n> tap press\n",
         "script:2: '>' is the prompt, no part of an event: type the event alone, 'tap press'"},
        {"a prompt alone", ">\n", "script:1: '>' is the prompt, no part of an event\n"},
        {"bad URL", "launch\nopen-url \"not a url\"\n", "script:2: not a URL with a scheme: not a url"},
        {"universal link that is no web link", "launch\nuniversal-link notaurl\n",
         "script:2: not an http or https URL with a host: notaurl"},
        {"universal link to another scheme", "launch\nuniversal-link mailto:ada@example.test\n",
         "script:2: not an http or https URL with a host: mailto:ada@example.test"},
        {"unclosed quote", "launch\ntap \"Unclosed\n", "script:2: a quote is not closed: tap \"Unclosed"},
        {"expectation", "launch\nexpect Goodbye\n", "script:2: expected the screen to show \"Goodbye\""},
        {"negative expectation", "launch\nexpect-not Hello\n", "script:2: expected the screen not to show \"Hello\""},
        {"log expectation", "launch\nexpect-log never written\n", "script:2: no log line holds \"never written\""},
        {"no tab bar", "launch\nselect-tab 0\n", "script:2: no tab bar is shown"},
        {"a command in another case", "launch\nTap press\n",
         "script:2: unknown command 'Tap' (did you mean 'tap'?)"},
        {"a command a letter off", "launch\ndunp\n", "script:2: unknown command 'dunp' (did you mean 'dump'?)"},
    };
    // Each case starts from no launched app and no windows, so "launched twice" and "not launched"
    // mean what they say; the launcher is the fixture's, so every case records into the same
    // delegate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        Window::resetAll();
        EventDriver fresh;
        fresh.launcher = driver.launcher;
        std::istringstream in(c.script);
        std::ostringstream caseOut, caseErr;
        // Every case must fail with status 1; the error is matched as a substring, so text after
        // it may vary, as with "time cannot go back: -5", which the driver follows with a hint
        // about advance.
        EXPECT_EQ(fresh.run(in, caseOut, caseErr, "script"), 1);
        EXPECT_NE(caseErr.str().find(c.error), std::string::npos) << caseErr.str();
    }
}

TEST_F(DriverFixture, TypedInputReportsABadLineAndGoesOn) {
    // Six lines are read, through quit: three of them bad; wiggle comes after quit.
    const std::string session = "launch\nfrobnicate\ntap \"Unclosed\nadvance -5\ntap press\nquit\nwiggle\n";
    std::istringstream in(session);
    // Typed input returns 0 despite the bad lines; each error is reported and the next line is
    // still read.
    EXPECT_EQ(driver.run(in, out, err, "stdin", EventDriver::Input::typed), 0);
    // Said as errors, without the line number of a script: the line is the one just typed.
    EXPECT_EQ(err.str(),
              "error: unknown command 'frobnicate' ('help' lists the commands)\n"
              "error: a quote is not closed: tap \"Unclosed\n"
              "error: time cannot go back: -5 (advance takes 0 seconds or more)\n");
    // The lines after the bad ones ran; nothing after quit was read.
    EXPECT_TRUE(driver.quitRequested);
    // Counts the log lines that are exactly "pressed"; the one tap after the bad lines makes it 1.
    int presses = 0;
    for (const auto& line : platform::Console::lines()) presses += line == "pressed";
    EXPECT_EQ(presses, 1);
    // A prompt before each line read, the one after quit excepted.
    EXPECT_EQ(out.str(), "> > > > > > ");

    // The same lines from a script stop at the first bad one.
    Application::shared().reset();
    // Resetting lets the new driver launch the app again; without it the session's first line
    // would fail as a second launch.
    Window::resetAll();
    EventDriver scripted;
    scripted.launcher = driver.launcher;
    std::istringstream again(session);
    std::ostringstream scriptOut, scriptErr;
    EXPECT_EQ(scripted.run(again, scriptOut, scriptErr, "script"), 1);
    EXPECT_EQ(scriptErr.str(), "script:2: unknown command 'frobnicate' ('help' lists the commands)\n");
    EXPECT_EQ(scriptOut.str(), "");
}

TEST_F(DriverFixture, AUtf8ByteOrderMarkIsSkippedAndAUtf16OneNamed) {
    // The UTF-8 byte order mark.
    const std::string mark = "\xEF\xBB\xBF";
    // With narration on, a comment line is printed as a paragraph headed "==", which shows the
    // mark did not stop the first line from being read as a comment.
    driver.narrates = true;
    ASSERT_EQ(run(mark + "# Saved with a byte order mark.\nlaunch\n"), 0) << err.str();
    EXPECT_EQ(out.str(), "== Saved with a byte order mark.\n");
    EXPECT_TRUE(Application::shared().hasLaunched());

    // Typed: the first line read may carry one too.
    std::istringstream typed(mark + "tap press\n");
    std::ostringstream typedOut, typedErr;
    EXPECT_EQ(driver.run(typed, typedOut, typedErr, "stdin", EventDriver::Input::typed), 0);
    EXPECT_EQ(typedErr.str(), "");

    // Further in, where files saved with one were joined, it is no part of
    // the line either.
    Application::shared().reset();
    Window::resetAll();
    EventDriver joined;
    joined.launcher = driver.launcher;
    joined.narrates = true;
    // Two comment lines in a row, the second behind a mark, form one paragraph: its later lines
    // are printed indented by three blanks, as "   second" shows.
    std::istringstream in("# first\n" + mark + "# second\n" + mark + "launch\n");
    std::ostringstream joinedOut, joinedErr;
    EXPECT_EQ(joined.run(in, joinedOut, joinedErr, "script"), 0) << joinedErr.str();
    EXPECT_EQ(joinedOut.str(), "== first\n   second\n");

    // A file in UTF-16 (a mark of either byte order) is named as such, at
    // its first line, rather than read as a garbled command.
    struct Case {
        const char* name;
        std::string script;
    };
    // The length 24 is passed because the literals hold NUL bytes, which would otherwise end the
    // string at the first one.
    const std::vector<Case> utf16{
        {"little-endian", std::string("\xFF\xFE#\0 \0a\0\n\0l\0a\0u\0n\0c\0h\0\n\0", 24)},
        {"big-endian", std::string("\xFE\xFF\0#\0 \0a\0\n\0l\0a\0u\0n\0c\0h\0\n", 24)},
    };
    for (const auto& c : utf16) {
        SCOPED_TRACE(c.name);
        EventDriver reader;
        std::istringstream text(c.script);
        std::ostringstream textOut, textErr;
        EXPECT_EQ(reader.run(text, textOut, textErr, "script"), 1);
        EXPECT_EQ(textErr.str(), "script:1: the events are UTF-16 text (they begin with its byte order mark); "
                                 "save them as UTF-8\n");
    }
}

// The one reader of the events' numbers, over hostile words: a number is
// the word as a whole, in its range, and a refusal quotes the word as typed.
TEST(EventNumbersTest, ANumberIsTheWholeWordWithinItsRange) {
    // An int between -3 and 1000, named "a count" in its errors.
    constexpr EventDriver::NumberArgument<int> kWhole{"a count", -3, 1000};
    // A double between 0 and 1e6, named "a length", with "points" as the unit in range messages
    // and its own message for values below 0.
    constexpr EventDriver::NumberArgument<double> kPoints{"a length", 0, 1e6, "points", "lengths are not negative"};
    struct Case {
        const char* word;
        std::variant<double, std::string> whole; // the value, or the error
        std::variant<double, std::string> points;
    };
    using S = std::string;
    // The two readers part ways: "0.5", "1e3" and "1e-400" are no int, but are doubles, the last
    // underflowing to 0; "1e400" is no int, but as a double is out of range; "1001" passes the
    // double's bound of 1e6. A range message gives the bound that was crossed, "-3 or more" below,
    // "at most 1000" above, with the unit when there is one.
    const std::vector<Case> cases{
        {"7", 7.0, 7.0},
        {"-0", 0.0, 0.0},
        {"0.5", S("not a count: 0.5"), 0.5},
        {"1e3", S("not a count: 1e3"), 1000.0},
        {"1e-400", S("not a count: 1e-400"), 0.0},
        {"", S("not a count: "), S("not a length: ")},
        {" 7", S("not a count:  7"), S("not a length:  7")},
        {"7 ", S("not a count: 7 "), S("not a length: 7 ")},
        {"+7", S("not a count: +7"), S("not a length: +7")},
        {"0x7", S("not a count: 0x7"), S("not a length: 0x7")},
        {"7th", S("not a count: 7th"), S("not a length: 7th")},
        {"inf", S("not a count: inf"), S("not a length: inf")},
        {"nan", S("not a count: nan"), S("not a length: nan")},
        {"1001", S("a count out of range: 1001 (cmd takes at most 1000)"), 1001.0},
        {"-4", S("a count out of range: -4 (cmd takes -3 or more)"),
         S("lengths are not negative: -4 (cmd takes 0 points or more)")},
        {"4294967298", S("a count out of range: 4294967298 (cmd takes at most 1000)"),
         S("a length out of range: 4294967298 (cmd takes at most 1000000 points)")},
        {"-99999999999999999999", S("a count out of range: -99999999999999999999 (cmd takes -3 or more)"),
         S("lengths are not negative: -99999999999999999999 (cmd takes 0 points or more)")},
        {"1e400", S("not a count: 1e400"), S("a length out of range: 1e400 (cmd takes at most 1000000 points)")},
        {"-1e400", S("not a count: -1e400"), S("lengths are not negative: -1e400 (cmd takes 0 points or more)")},
    };
    // An ASSERT in this lambda returns from the lambda only, so a failing case still lets the loop
    // check the rest.
    const auto check = [](const auto& result, const std::variant<double, std::string>& expected) {
        if (const auto* error = std::get_if<std::string>(&expected)) {
            // The value is streamed only when the assertion fails, that is, when the result holds
            // one.
            ASSERT_FALSE(result) << "taken as " << *result;
            EXPECT_EQ(result.error(), *error);
        } else {
            ASSERT_TRUE(result) << result.error();
            // The cast lets one expected double check the int reader too: 7 compares as 7.0.
            EXPECT_EQ(static_cast<double>(*result), std::get<double>(expected));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.word + "'");
        // "cmd" is the command name the range messages quote.
        check(EventDriver::number(c.word, "cmd", kWhole), c.whole);
        check(EventDriver::number(c.word, "cmd", kPoints), c.points);
    }
}

// Every numeric argument of the events, each with hostile words: a number
// out of its range is refused as typed, before it is converted; a word that
// is no number as a whole (a sign '+', blanks, hex, nothing, a tail) is no
// number.
TEST(EventNumbersTest, EachNumericArgumentIsRefusedOutOfItsRangeAsTyped) {
    struct Case {
        const char* name;
        std::string event;
        std::string error;
    };
    // "select-tab 7" passes the number reader and fails only at the tab bar, which holds 2 tabs. A
    // number past every int, long or double is still refused with the word as typed, and "advance"
    // also refuses a number that would push the clock past its end.
    const std::vector<Case> cases{
        {"a tab index past int", "select-tab 4294967298", "a tab index out of range: 4294967298 (select-tab takes at most 2147483647)"},
        {"a tab index past every integer", "select-tab 99999999999999999999999",
         "a tab index out of range: 99999999999999999999999"},
        {"a negative tab index", "select-tab -1", "a tab index out of range: -1 (select-tab takes 0 or more)"},
        {"a tab index with a sign", "select-tab +1", "not a tab index: +1"},
        {"a tab index in hex", "select-tab 0x1", "not a tab index: 0x1"},
        {"a tab index after a blank", "select-tab \" 1\"", "not a tab index:  1"},
        {"an empty tab index", "select-tab \"\"", "not a tab index: "},
        {"a tab index with a tail", "select-tab 1st", "not a tab index: 1st"},
        {"a fraction of a tab", "select-tab 1.5", "not a tab index: 1.5"},
        {"a tab index in range", "select-tab 7", "there is no tab 7: the tab bar has 2"},
        {"seconds past any clock", "advance 1e300", "a number of seconds out of range: 1e300"},
        {"seconds past every double", "advance 1e400", "a number of seconds out of range: 1e400"},
        {"seconds past the year 9999", "advance 253402300799",
         "advance 253402300799: the clock would pass the end of the year 9999"},
        {"negative seconds", "advance -5", "time cannot go back: -5 (advance takes 0 seconds or more)"},
        {"infinite seconds", "advance inf", "not a number of seconds: inf"},
        {"seconds in hex", "advance 0x10", "not a number of seconds: 0x10"},
        {"seconds with a sign", "advance +5", "not a number of seconds: +5"},
        {"seconds with a unit", "advance 5s", "not a number of seconds: 5s"},
        {"a huge distance", "pan scroller 10 1e300", "a distance out of range: 1e300"},
        {"a distance with a sign", "pan scroller +10", "not a distance: +10"},
        {"a huge offset", "scroll scroller -1e300", "an offset out of range: -1e300"},
        {"an empty offset", "scroll scroller \"\"", "not an offset: "},
        {"an error code past long", "page respond x --error boom --code 99999999999999999999",
         "an error code out of range: 99999999999999999999"},
        {"an error code with a sign", "page respond x --error boom --code +4", "not an error code: +4"},
        {"an error code in hex", "page respond x --error boom --code 0x4", "not an error code: 0x4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        Window::resetAll();
        EventDriver driver;
        // Commands from EventCommandRegistry are added to this driver before any event runs.
        EventCommandRegistry::registerAll(driver);
        auto delegate = std::make_shared<RecordingDelegate>();
        // Builds a tab bar of two controllers, the first holding a 100 by 100 scroll view with the
        // id "scroller", for the select-tab, pan and scroll cases.
        driver.launcher = [delegate] {
            auto tabs = TabBarController::create();
            auto first = ViewController::create();
            auto scroller = ScrollView::create(Rect{{0, 0}, {100, 100}});
            scroller->accessibilityIdentifier = "scroller";
            first->view()->addSubview(scroller);
            tabs->setViewControllers({first, ViewController::create()});
            delegate->setWindow(Window::create());
            delegate->window()->setRootViewController(tabs);
            Application::shared().setDelegate(delegate);
            Application::shared().launch();
        };
        ASSERT_TRUE(driver.execute("launch"));
        // Taken after launch, so only the refused event can move it: a refusal must leave the
        // clock as it was.
        const auto clockBefore = platform::now();
        const auto result = driver.execute(c.event);
        // An accepted event is a failure of the case; continue skips the checks on its error.
        if (result) {
            ADD_FAILURE() << c.event << " was taken";
            continue;
        }
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        EXPECT_EQ(platform::now(), clockBefore);
    }
    // Clears the last case's launched app and window, so they do not carry over into later tests.
    Application::shared().reset();
    Window::resetAll();
}

TEST_F(DriverFixture, ANarratedScriptPrintsItsCommentParagraphsBeforeTheirEvents) {
    driver.narrates = true;
    // A test-only command that prints line.rest(), the words after the command.
    driver.registerCommand("say", EventDriver::Command{"TEXT", "prints TEXT", 1, -1,
                                                       [](const EventLine& line, EventDriver& d) -> EventDriver::Result {
                                                           d.out() << line.rest() << "\n";
                                                           return {};
                                                       }});
    ASSERT_EQ(run("# The first paragraph,\n"
                  "#   on two lines.\n"
                  "say one\n"
                  "#\n"
                  "  # A second one, after a \"#\" line alone.\n"
                  "#\n"
                  "# A third, after a blank line.\n"
                  "\n"
                  "say two\n"
                  "# The end.\n"),
              0)
        << err.str();
    // "#   on two lines." loses one blank after its "#" and gains the three-blank indent of a
    // continued paragraph: five blanks in all. A "#" line alone or a blank line ends a paragraph;
    // comment lines indented by blanks still count. Each paragraph after the first is set off by
    // an empty line, and one after the last event is still printed.
    EXPECT_EQ(out.str(),
              "== The first paragraph,\n"
              "     on two lines.\n"
              "one\n"
              "\n"
              "== A second one, after a \"#\" line alone.\n"
              "\n"
              "== A third, after a blank line.\n"
              "two\n"
              "\n"
              "== The end.\n");

    // Typed lines narrate nothing; nor does a script after its failure.
    std::istringstream typed("# a comment\nsay typed\n");
    std::ostringstream typedOut;
    ASSERT_EQ(driver.run(typed, typedOut, err, "stdin", EventDriver::Input::typed), 0);
    // A prompt is printed before each read, the last one finding the end of input; the comment is
    // neither narrated nor echoed.
    EXPECT_EQ(typedOut.str(), "> > typed\n> ");
    std::istringstream failing("say before\nwiggle\n# Never told.\n");
    std::ostringstream failingOut;
    EXPECT_EQ(driver.run(failing, failingOut, err, "script"), 1);
    // The run stops at wiggle, so the comment after it is never printed.
    EXPECT_EQ(failingOut.str(), "before\n");
}

TEST_F(DriverFixture, HelpGroupsTheCommandsAFirstSessionNeedsFirst) {
    // The usage is empty and both argument bounds are 0.
    const auto unlisted = EventDriver::Command{"", "a command of a program", 0, 0,
                                               [](const EventLine&, EventDriver&) -> EventDriver::Result { return {}; }};
    driver.registerCommand("zz-program", unlisted);
    driver.registerCommand("aa-program", unlisted);
    driver.registerCommand("web-thing", unlisted);
    // "web-thing" joins the first-session group; a name that was never registered is ignored and
    // never printed.
    driver.listInHelp(EventDriver::kFirstSessionGroup, {"web-thing", "not-registered"});
    const auto help = driver.helpText();
    EXPECT_TRUE(help.starts_with("Event commands (one per line; '#' starts a comment; \"quotes\" group words):\n"
                                 "\n"
                                 "A first session:\n"
                                 "  help "))
        << help;
    // Each command once; those of no group last, under "More".
    auto at = [&](const std::string& text) { return help.find(text); };
    // Commands listed in a group come out in that group; those in none come last under "More", in
    // name order, so aa-program precedes zz-program.
    EXPECT_LT(at("  web-thing"), at("\nThe screen:\n"));
    EXPECT_LT(at("\nChecks (in scripts):\n"), at("\nMore:\n"));
    EXPECT_LT(at("\nMore:\n"), at("  aa-program"));
    EXPECT_LT(at("  aa-program"), at("  zz-program"));
    EXPECT_EQ(at("not-registered"), std::string::npos);
    for (const char* command : {"launch", "dump", "tap", "advance", "expect", "quit", "web-thing"}) {
        // Searching again past the first match checks that each command appears only once.
        const auto first = at(std::string("\n  ") + command + " ");
        EXPECT_NE(first, std::string::npos) << command;
        EXPECT_EQ(help.find(std::string("\n  ") + command + " ", first + 1), std::string::npos) << command;
    }
}

namespace {

// The text with each run of blanks and line ends made one blank.
std::string collapsed(const std::string& text) {
    // Stream extraction splits on any run of whitespace, so "a  b\n   c" becomes "a b c"; text of
    // blanks alone gives "".
    std::string result;
    std::istringstream words(text);
    for (std::string word; words >> word;) result += (result.empty() ? "" : " ") + word;
    return result;
}

} // namespace

TEST_F(DriverFixture, HelpFitsItsWidthAndBreaksOnlyBetweenWords) {
    // Adds a titled section of usage and help pairs to the help text.
    driver.addHelpSection("The app's own", {{"shortcut com.example.app.one", "a quick action of the app"}});
    const std::string longUsage = "first FORM [--with an-option] [--and another-option-that-is-long] | second FORM URL "
                                  "[--flag] | third | fourth FORM WITH MANY WORDS THAT GO ON AND ON AND ON AND ON";
    const std::string longHelp = "a help text long enough that it cannot stay on one line beside its usage, and goes on "
                                 "for a while so that it needs a third line as well, beyond the second";
    driver.registerCommand("long-usage", EventDriver::Command{longUsage, longHelp, 0, -1,
                                                              [](const EventLine&, EventDriver&) -> EventDriver::Result {
                                                                  return {};
                                                              }});
    // fits is the longest line allowed: 80 with no width set, otherwise the width held between 40
    // and 100, so 200 gives 100 and 12 gives 40.
    const struct {
        const char* name;
        std::optional<std::size_t> width; // none: no terminal (the test's output is none)
        std::size_t fits;
    } widths[] = {
        {"no terminal", std::nullopt, 80}, {"80 columns", 80, 80},  {"60 columns", 60, 60},
        {"100 columns", 100, 100},         {"wider than 100", 200, 100}, {"very narrow", 12, 40},
    };
    // The no-terminal case comes first, while the driver still has its initial width; once set, a
    // width stays set for the later cases.
    for (const auto& w : widths) {
        SCOPED_TRACE(w.name);
        if (w.width) driver.setHelpWidth(*w.width);
        const auto help = driver.helpText();
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), w.fits) << line;
        // Every entry whole, its words in order: a line ends only between words.
        const auto flat = collapsed(help);
        // Collapsing blanks must give the entry back word for word, which holds only if each line
        // break replaced a blank and no word was split.
        EXPECT_NE(flat.find(collapsed("long-usage " + longUsage + " " + longHelp)), std::string::npos) << help;
        EXPECT_NE(flat.find("shortcut com.example.app.one a quick action of the app"), std::string::npos) << help;
    }

    // At 100 columns the usage breaks after a form and continues on a line indented six blanks
    // that starts with "| "; being too long to share a line, it puts the help on the lines below,
    // from column 36. In the section entry, two blanks plus the 28-character usage end at column
    // 30, and six blanks pad it to 36.
    driver.setHelpWidth(100);
    const auto help = driver.helpText();
    // A usage breaks where one of its forms ends, and within a form only when
    // the form alone is too long; its help starts in the help's column.
    EXPECT_NE(help.find("\n  long-usage first FORM [--with an-option] [--and another-option-that-is-long]\n"
                        "      | second FORM URL [--flag] | third\n"
                        "      | fourth FORM WITH MANY WORDS THAT GO ON AND ON AND ON AND ON\n" +
                        std::string(36, ' ') + "a help text long enough that it cannot stay on one line beside\n" +
                        std::string(36, ' ') + "its usage, and goes on "),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\nThe app's own:\n  shortcut com.example.app.one      a quick action of the app\n"),
              std::string::npos)
        << help;
}

TEST_F(DriverFixture, TypedEventsLetTransitionsEndOnTheWallClockOnly) {
    // With the tests' manual clock nothing moves.
    bool soon = false;
    // With the tests' manual clock the call must not reach this timer, due 0.3 seconds ahead.
    platform::MainQueue::asyncAfter(0.3, [&] { soon = true; });
    EventDriver::letTransitionsEnd();
    EXPECT_FALSE(soon);

    // On the wall clock a timer due in the next moment fires, and the work
    // it sets going with it; one due later is left for later. This part runs
    // on real time, a few hundredths of a second.
    platform::setCurrentClock(std::make_shared<platform::SystemClock>());
    bool chained = false, later = false;
    // A timer due in 0.02 seconds that schedules a second one, to check that work set going by a
    // fired timer also runs.
    platform::MainQueue::asyncAfter(0.02, [&] { platform::MainQueue::asyncAfter(0.02, [&] { chained = true; }); });
    platform::MainQueue::asyncAfter(30, [&] { later = true; });
    EventDriver::letTransitionsEnd(0.5, 5);
    // The flags are read before MainQueue::reset, which drops the 30-second block still holding
    // references to these locals.
    const bool chainedInTime = chained, laterInTime = later;
    platform::MainQueue::reset();
    // Puts the tests' manual clock back for the tests that follow.
    platform::setCurrentClock(testsupport::clock());
    EXPECT_TRUE(chainedInTime);
    EXPECT_FALSE(laterInTime);
}

TEST_F(DriverFixture, HelpListsEveryCommand) {
    ASSERT_EQ(run("help\n"), 0) << err.str();
    // The help event prints exactly what helpText() returns.
    EXPECT_EQ(out.str(), driver.helpText());
    for (const char* command : {"launch", "dump", "help", "quit", "advance"}) {
        EXPECT_NE(out.str().find(std::string("\n  ") + command), std::string::npos) << command;
    }
}

TEST_F(DriverFixture, LifeCycleEventsReachTheDelegateInThePlatformsOrder) {
    ASSERT_EQ(run("launch\nbackground\nforeground\nresign\nactive\nterminate\n"), 0) << err.str();
    // launch gives didFinishLaunching then didBecomeActive; background adds willResignActive and
    // didEnterBackground; foreground adds willEnterForeground and didBecomeActive; resign and
    // active add one call each; terminate passes through willResignActive before willTerminate,
    // ten calls in all.
    const std::vector<std::string> expected{"didFinishLaunching", "didBecomeActive",    "willResignActive",
                                            "didEnterBackground", "willEnterForeground", "didBecomeActive",
                                            "willResignActive",   "didBecomeActive",     "willResignActive",
                                            "willTerminate"};
    EXPECT_EQ(delegate->calls, expected);
}

TEST_F(DriverFixture, TapsByIdentifierOrLabelAndChecksTheScreen) {
    // quit ends the run with status 0, so wiggle after it is never read; the two taps reach the
    // button once by id and once by its quoted title.
    ASSERT_EQ(run("launch\ntap press\ntap \"Press me\"\nexpect Hello there\nexpect-log pressed\nquit\nwiggle\n"), 0)
        << err.str();
    int presses = 0;
    for (const auto& line : platform::Console::lines()) presses += line == "pressed";
    EXPECT_EQ(presses, 2);
}

TEST_F(DriverFixture, NetworkSwitchDrivesTheOfflineFlag) {
    // The network switch works with no app launched.
    ASSERT_EQ(run("network off\n"), 0);
    EXPECT_TRUE(platform::Reachability::isOffline());
    ASSERT_EQ(run("network on\n"), 0);
    EXPECT_FALSE(platform::Reachability::isOffline());
}

TEST_F(DriverFixture, AdvanceMovesTheClockAndFiresTimers) {
    bool fired = false;
    platform::MainQueue::asyncAfter(5, [&] { fired = true; });
    // 4.5 seconds leave the timer, due at 5, unfired.
    ASSERT_EQ(run("advance 4.5\n"), 0);
    EXPECT_FALSE(fired);
    ASSERT_EQ(run("advance 0.5\n"), 0);
    EXPECT_TRUE(fired);
    // The two runs advance the same clock, which starts at testsupport::kStartTime: 4.5 plus 0.5
    // puts it exactly on the timer's due time, and the timer fires there.
    EXPECT_DOUBLE_EQ(platform::now(), testsupport::kStartTime + 5);
}

TEST_F(DriverFixture, EventsExecutedBeforeARunPrintToStandardOutput) {
    // Events executed outside run() have no output stream given, so dump writes to standard
    // output, captured here.
    ASSERT_TRUE(driver.execute("launch"));
    ::testing::internal::CaptureStdout();
    const auto dumped = driver.execute("dump");
    const auto printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dumped) << dumped.error();
    EXPECT_NE(printed.find("Hello there"), std::string::npos) << printed;
}

TEST(EventLineTest, SplitsWordsWithQuotesAndEscapes) {
    // The run of two blanks separates words like one blank; quotes group "two words"; an escaped
    // quote is kept as a literal quote. 7 is stored as the line's number.
    auto line = EventDriver::parse(R"(type  field "two words" \"x\" tail)", 7);
    EXPECT_EQ(line.command, "type");
    EXPECT_EQ(line.args, (std::vector<std::string>{"field", "two words", "\"x\"", "tail"}));
    // rest(1) is the text from the second argument on, exactly as written, quotes and backslashes
    // included.
    EXPECT_EQ(line.rest(1), R"("two words" \"x\" tail)");
    EXPECT_EQ(EventDriver::parse(R"(expect "Hello, Ada")", 1).rest(), "Hello, Ada");
    EXPECT_EQ(line.number, 7);
}

TEST(EventLineTest, AQuotedRestUndoesItsEscapes) {
    struct Case {
        const char* line;
        const char* rest;
    };
    for (const auto& [text, rest] : {
             Case{R"(expect-log "\"isCommunitySelected\": true")", R"("isCommunitySelected": true)"},
             Case{R"(expect "back\\slash \"q\"")", R"(back\slash "q")"},
             Case{R"(expect "ends in a quote\"")", R"(ends in a quote")"},
             Case{R"(expect "a" b "c")", R"(a" b "c)"},
             Case{R"(expect plain \"as written\")", R"(plain \"as written\")"},
         }) {
        EXPECT_EQ(EventDriver::parse(text, 1).rest(), rest) << text;
    }
}

TEST_F(DriverFixture, FilesNamedInAScriptAreTakenFromItsFolder) {
    std::vector<std::string> resolved;
    driver.registerCommand("file", EventDriver::Command{"PATH", "names a file", 1, 1,
                                                        [&](const EventLine& line, EventDriver& d) -> EventDriver::Result {
                                                            resolved.push_back(d.resolvePath(line.args[0]));
                                                            return {};
                                                        }});
    const auto folder = testsupport::sandboxRoot() / "scripts";
    std::filesystem::create_directories(folder);
    const auto script = (folder / "run.events").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(script) << "file frame.png\nfile /abs/frame.png\n";
    std::ifstream in(script);
    std::ostringstream out, err;
    ASSERT_EQ(driver.run(in, out, err, script), 0) << err.str();
    // Typed events (and a source that is no file) keep the path as written.
    std::istringstream typed("file frame.png\n");
    ASSERT_EQ(driver.run(typed, out, err, "stdin", EventDriver::Input::typed), 0);
    // Inside the script the relative path is taken from the script's folder and the absolute one
    // is kept; from typed input the relative path is kept as written.
    EXPECT_EQ(resolved, (std::vector<std::string>{(folder / "frame.png").string(), "/abs/frame.png", "frame.png"}));
}
