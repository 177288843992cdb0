/*
 * Tests for the UI controls: each test builds fresh controls, drives them through the simulate*
 * entry points (taps, typing, selection, scrolling, swipes) and checks the resulting state
 * together with the exact order of events, delegate hooks and data-source calls. EventLog turns
 * the control events a control sends into a vector of names that can be compared whole. SitesTable
 * serves as both data source and delegate for the table fixture; it logs selection and delete
 * calls and edits its own rows before telling the table to delete them. Focus is shared across
 * views through the current first responder, so the text fixtures end editing when each test
 * finishes.
 */
#include "Platform/UI/Controls.hpp"
#include "Platform/UI/Window.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

/// Records the events a control sends, by name.
struct EventLog {
    // Names in the order the control sent them; tests compare the whole vector, so order and
    // repeats both count.
    std::vector<std::string> events;
    // Adds one action per listed event to the control. Events not in the table are not recorded,
    // and watching the same control twice logs each event twice.
    void watch(Control& control) {
        const std::pair<ControlEvent, const char*> names[] = {
            {ControlEvent::touchDown, "touchDown"},
            {ControlEvent::touchUpInside, "touchUpInside"},
            {ControlEvent::valueChanged, "valueChanged"},
            {ControlEvent::editingDidBegin, "editingDidBegin"},
            {ControlEvent::editingChanged, "editingChanged"},
            {ControlEvent::editingDidEnd, "editingDidEnd"},
            {ControlEvent::editingDidEndOnExit, "editingDidEndOnExit"},
            {ControlEvent::primaryActionTriggered, "primaryActionTriggered"},
        };
        for (const auto& [event, name] : names) {
            // The name is copied into the closure so it owns its string; the closure also holds
            // this, so the log must stay alive for as long as the control can send events.
            control.addAction(event, [this, name = std::string(name)] { events.push_back(name); });
        }
    }
};

} // namespace

// Each case starts from a fresh container and button, so one case's setup cannot leak into the
// next; the container cases show that a hidden or non-interactive ancestor blocks taps just as the
// button's own flags do.
TEST(ControlTest, TapsReachOnlyEnabledControlsThatCanBeTouched) {
    struct Case {
        const char* name;
        // Gets both the button and its container, so a case can change either one.
        std::function<void(Button&, View& container)> setUp;
        // Expected result of both simulateTap and acceptsTaps, and whether the three tap events
        // are logged.
        bool fires;
    };
    const Case cases[] = {
        {"plain button", [](Button&, View&) {}, true},
        {"disabled", [](Button& b, View&) { b.isEnabled = false; }, false},
        {"hidden", [](Button& b, View&) { b.isHidden = true; }, false},
        {"transparent", [](Button& b, View&) { b.alpha = 0; }, false},
        {"interaction off", [](Button& b, View&) { b.isUserInteractionEnabled = false; }, false},
        {"container hidden", [](Button&, View& c) { c.isHidden = true; }, false},
        {"container interaction off", [](Button&, View& c) { c.isUserInteractionEnabled = false; }, false},
        {"selected still fires", [](Button& b, View&) { b.isSelected = true; }, true},
    };
    for (const auto& c : cases) {
        auto container = View::create();
        auto button = Button::create();
        container->addSubview(button);
        EventLog log;
        log.watch(*button);
        c.setUp(*button, *container);
        // The actual tap and the acceptsTaps query must agree for every case.
        EXPECT_EQ(button->simulateTap(), c.fires) << c.name;
        EXPECT_EQ(button->acceptsTaps(), c.fires) << c.name;
        // A delivered tap on a button sends exactly touchDown, touchUpInside and
        // primaryActionTriggered, in that order; a refused tap sends nothing, not even touchDown.
        const std::vector<std::string> expected =
            c.fires ? std::vector<std::string>{"touchDown", "touchUpInside", "primaryActionTriggered"}
                    : std::vector<std::string>{};
        EXPECT_EQ(log.events, expected) << c.name;
    }
}

TEST(ControlTest, ActionsRunInOrderAndCanBeRemovedPerEvent) {
    auto button = Button::create();
    std::vector<int> order;
    // The two touchUpInside actions are registered around a valueChanged one, to show that actions
    // run in the order they were added and that sending one event skips the actions of every other
    // event.
    button->addAction(ControlEvent::touchUpInside, [&] { order.push_back(1); });
    button->addAction(ControlEvent::valueChanged, [&] { order.push_back(9); });
    // The capture is by reference, so this closure uses the test's own button pointer.
    button->addAction(ControlEvent::touchUpInside, [&] {
        order.push_back(2);
        // An action that removes its control from the tree must not break the others.
        button->removeFromSuperview();
    });
    button->sendActions(ControlEvent::touchUpInside);
    // Gives 1 then 2; the valueChanged action (9) does not run.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Removes only the touchUpInside actions; the valueChanged one stays.
    button->removeActions(ControlEvent::touchUpInside);
    EXPECT_FALSE(button->hasActions(ControlEvent::touchUpInside));
    EXPECT_TRUE(button->hasActions(ControlEvent::valueChanged));
}

// Titles are set for the normal and disabled states, the image only for selected and the colour
// only for normal, so every other state must fall back to the normal value.
TEST(ButtonTest, TitleImageAndColourFollowTheStateFallingBackToNormal) {
    auto button = Button::create(Button::ButtonType::custom);
    // With no state given, the title is set for the normal state, which is the fallback.
    button->setTitle("Sign in");
    button->setTitle("Signing in", ControlState::disabled);
    button->setTitleColor(Color::white());
    button->setImage(Image::systemNamed("lock"), ControlState::selected);

    struct Case {
        const char* name;
        bool enabled, selected, highlighted;
        std::string title;
        std::string image;
    };
    // Highlighted has no title of its own and shows "Sign in". With disabled and selected both
    // set, the disabled title wins and no image is shown, even though selected has one.
    const Case cases[] = {
        {"normal", true, false, false, "Sign in", ""},
        {"disabled", false, false, false, "Signing in", ""},
        {"selected", true, true, false, "Sign in", "system:lock"},
        {"highlighted", true, false, true, "Sign in", ""},
        {"disabled wins over selected", false, true, false, "Signing in", ""},
    };
    // One button is reused across cases, so each case sets all three flags to avoid inheriting the
    // state of the case before it.
    for (const auto& c : cases) {
        button->isEnabled = c.enabled;
        button->isSelected = c.selected;
        button->isHighlighted = c.highlighted;
        // The current title, the displayed text and the title label's text must stay in step as
        // the state changes.
        EXPECT_EQ(button->currentTitle(), c.title) << c.name;
        EXPECT_EQ(button->displayedText(), c.title) << c.name;
        EXPECT_EQ(button->titleLabel()->text, c.title) << c.name;
        EXPECT_EQ(button->currentTitleColor(), Color::white()) << c.name;
        // currentImage is empty in most states, so the check compares an empty string unless an
        // image is returned.
        EXPECT_EQ(button->currentImage() ? button->currentImage()->description() : "", c.image) << c.name;
    }

    // Clearing the disabled title makes the disabled state fall back to the normal one.
    button->setTitle(std::nullopt, ControlState::disabled);
    button->isEnabled = false;
    button->isSelected = false;
    EXPECT_EQ(button->currentTitle(), "Sign in");
    button->titleLabel()->font = Font::boldSystemFont(20);
    std::vector<std::string> parts;
    button->describeState(parts);
    // describeState appends the changed font first and then the disabled flag.
    EXPECT_EQ(parts, (std::vector<std::string>{"font=System-Bold-20", "disabled"}));
}

// Setting the value from code changes isOn but sends no event; only taps report valueChanged.
TEST(SwitchTest, TapTogglesAndSendsValueChangedButCodeDoesNot) {
    auto toggle = Switch::create();
    EventLog log;
    log.watch(*toggle);
    toggle->setOn(true, true);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(log.events.empty());

    // Each tap flips the value and sends one valueChanged; none of the touch or primary-action
    // events appear in the log for a switch tap.
    EXPECT_TRUE(toggle->simulateTap());
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(toggle->simulateTap());
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(log.events, (std::vector<std::string>{"valueChanged", "valueChanged"}));

    // A disabled switch refuses the tap and keeps its value.
    toggle->isEnabled = false;
    EXPECT_FALSE(toggle->simulateTap());
    EXPECT_TRUE(toggle->isOn());
    std::vector<std::string> parts;
    toggle->describeState(parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"on", "disabled"}));
}

// A new field and log for each test; SetUp watches the field before the test body runs.
class TextFieldTest : public ::testing::Test {
protected:
    std::shared_ptr<TextField> field = TextField::create();
    EventLog log;
    void SetUp() override { log.watch(*field); }
    // Ends editing after each test, even when the field's hooks would refuse, so a focused field
    // does not carry over into later tests.
    void TearDown() override { field->endEditing(true); }
};

// Setting text from code sends nothing, so the first logged event comes from the typing itself.
TEST_F(TextFieldTest, TypingOffersEachCharacterAndSendsEditingChanged) {
    std::vector<std::pair<platform::TextRange, std::string>> offered;
    field->text = "a";
    field->shouldChangeCharacters = [&](TextField& f, platform::TextRange range, const std::string& replacement) {
        offered.emplace_back(range, replacement);
        EXPECT_EQ(&f, field.get());
        return true;
    };
    // Typing first makes the field the first responder (editingDidBegin), then offers each
    // character on its own, and each accepted one sends editingChanged.
    EXPECT_TRUE(field->simulateTyping("bé"));
    EXPECT_EQ(field->text, "abé");
    EXPECT_TRUE(field->isFirstResponder());
    // Offsets are in bytes: "b" goes in at 1, then "é" at 2.
    EXPECT_EQ(offered, (std::vector<std::pair<platform::TextRange, std::string>>{{{1, 0}, "b"}, {{2, 0}, "é"}}));
    EXPECT_EQ(log.events, (std::vector<std::string>{"editingDidBegin", "editingChanged", "editingChanged"}));

    log.events.clear();
    // Backspace offers the two-byte range {2, 2} of "é" with an empty replacement.
    EXPECT_TRUE(field->simulateDeleteBackward());
    EXPECT_EQ(field->text, "ab") << "a whole character (two bytes) goes";
    EXPECT_EQ(offered.back(), (std::pair<platform::TextRange, std::string>{{2, 2}, ""}));
    EXPECT_EQ(log.events, (std::vector<std::string>{"editingChanged"}));
}

// The hook sees the text as it was before each change.
TEST_F(TextFieldTest, DelegateVetoesCharactersAndEditing) {
    // Digits only, at most three.
    field->shouldChangeCharacters = [](TextField& f, platform::TextRange, const std::string& replacement) {
        return f.text.size() < 3 && replacement.find_first_not_of("0123456789") == std::string::npos;
    };
    // Traced: 1 is accepted (size 0), a is refused, 2 is accepted (size 1), b is refused, 3 is
    // accepted (size 2), and 4 is refused because the size is now 3. The call still returns true
    // because editing did begin.
    EXPECT_TRUE(field->simulateTyping("1a2b34"));
    EXPECT_EQ(field->text, "123");
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "editingChanged"), 3);

    // Resigning means the next typing has to begin editing again, which goes through
    // shouldBeginEditing.
    field->resignFirstResponder();
    field->shouldBeginEditing = [](TextField&) { return false; };
    // When the begin hook refuses, typing returns false and the field neither takes focus nor
    // changes its text.
    EXPECT_FALSE(field->simulateTyping("4"));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text, "123");
}

TEST_F(TextFieldTest, ReturnAndEndEditingFollowTheHooks) {
    std::vector<std::string> hooks;
    field->didBeginEditing = [&](TextField&) { hooks.push_back("didBegin"); };
    field->didEndEditing = [&](TextField&) { hooks.push_back("didEnd"); };
    field->shouldReturn = [&](TextField& f) {
        hooks.push_back("shouldReturn");
        f.resignFirstResponder();
        return true;
    };
    // Before editing has begun, return is refused and shouldReturn is not called; the hooks list
    // confirms this by starting with didBegin.
    EXPECT_FALSE(field->simulateReturn()) << "return does nothing before editing";
    EXPECT_TRUE(field->simulateTap());
    // shouldReturn resigns from inside the return handling, so didEnd and editingDidEnd come
    // before editingDidEndOnExit and primaryActionTriggered.
    EXPECT_TRUE(field->simulateReturn());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(hooks, (std::vector<std::string>{"didBegin", "shouldReturn", "didEnd"}));
    EXPECT_EQ(log.events, (std::vector<std::string>{"editingDidBegin", "editingDidEnd", "editingDidEndOnExit",
                                                    "primaryActionTriggered"}));

    // A field that refuses to end editing keeps the focus from another one.
    auto other = TextField::create();
    // The field resigned above, so becomeFirstResponder starts editing again. While its end hook
    // refuses, another field cannot take the focus.
    field->shouldEndEditing = [](TextField&) { return false; };
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // Passing true ends editing even though shouldEndEditing refuses, which leaves no first
    // responder at all.
    EXPECT_TRUE(field->endEditing(true));
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
}

TEST_F(TextFieldTest, SecureTextShowsBulletsAndDisabledFieldTakesNoTyping) {
    field->isSecureTextEntry = true;
    field->placeholder = "Password";
    std::vector<std::string> parts;
    field->describeState(parts);
    // describeState lists the placeholder, then secure, then the default font.
    EXPECT_EQ(parts, (std::vector<std::string>{"placeholder=\"Password\"", "secure", "font=System-17"}));
    field->text = "pé";
    // The mask has one symbol per character, not per byte: "pé" is three bytes but shows two
    // symbols.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022");

    // A disabled field refuses typing and its text stays empty.
    auto disabled = TextField::create();
    disabled->isEnabled = false;
    EXPECT_FALSE(disabled->simulateTyping("x"));
    EXPECT_EQ(disabled->text, "");
}

TEST(TextViewTest, TypingGoesThroughHooksUnlessReadOnly) {
    auto textView = TextView::create();
    int changes = 0;
    // The hook refuses "!", so only h and i are applied and didChange runs twice.
    textView->shouldChangeText = [](TextView&, platform::TextRange, const std::string& r) { return r != "!"; };
    textView->didChange = [&](TextView&) { ++changes; };
    EXPECT_TRUE(textView->simulateTyping("hi!"));
    EXPECT_EQ(textView->text, "hi");
    EXPECT_EQ(changes, 2);
    // Ends editing before the read-only check, so the view gives up the shared first-responder
    // state.
    textView->endEditing(true);

    // A view that is not editable refuses typing outright.
    textView->isEditable = false;
    EXPECT_FALSE(textView->simulateTyping("x"));
    EXPECT_EQ(textView->text, "hi");
}

// Ranges are {location, length} in bytes. Typing replaces the selection and leaves the cursor
// after the inserted text; delete removes the selection, or the character before the cursor. Every
// case returns true, including delete at the start, which changes nothing.
TEST(TextViewTest, EditsApplyAtTheSelectionAndMoveTheCursor) {
    const struct {
        const char* name;
        const char* start;
        std::optional<platform::TextRange> selection;
        // Doubles as the switch between typing and pressing delete.
        const char* typed; // nullptr: the delete key
        const char* text;
        platform::TextRange cursor;
    } cases[] = {
        {"typing with no selection set goes at the end", "ab", std::nullopt, "c", "abc", {3, 0}},
        {"typing at the start", "bc", platform::TextRange{0, 0}, "a", "abc", {1, 0}},
        {"typing replaces the selection", "a--d", platform::TextRange{1, 2}, "bc", "abcd", {3, 0}},
        {"delete removes the character before the cursor", "abc", platform::TextRange{2, 0}, nullptr, "ac", {1, 0}},
        {"delete takes a whole UTF-8 character", "aé", std::nullopt, nullptr, "a", {1, 0}},
        {"delete at the start does nothing", "abc", platform::TextRange{0, 0}, nullptr, "abc", {0, 0}},
        {"delete removes the selection", "abcd", platform::TextRange{1, 2}, nullptr, "ad", {1, 0}},
        {"a selection past the end is clamped", "ab", platform::TextRange{9, 4}, "c", "abc", {3, 0}},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the case name.
        SCOPED_TRACE(c.name);
        auto textView = TextView::create();
        textView->text = c.start;
        if (c.selection) textView->setSelectedRange(*c.selection);
        EXPECT_TRUE(c.typed ? textView->simulateTyping(c.typed) : textView->simulateDeleteBackward());
        EXPECT_EQ(textView->text, c.text);
        EXPECT_EQ(textView->selectedRange(), c.cursor);
    }
}

TEST(TextViewTest, APlaceholderKeptInTheTextGivesWayToTyping) {
    // The way a comment box keeps its hint inside the text: the cursor stays at
    // the start on the hint, the first keystroke clears it, and emptying the
    // text brings it back.
    const std::string hint = "Tell us more";
    auto textView = TextView::create();
    textView->text = hint;
    int selectionChanges = 0;
    auto toStart = [&](TextView& view) {
        if (view.text == hint) view.setSelectedRange({0, 0});
    };
    // Editing that begins on the hint also puts the cursor at the start.
    textView->didBeginEditing = toStart;
    // Counts the user's selection changes. The selection set from code inside toStart is not
    // counted, which is why the count stays at 1 below.
    textView->didChangeSelection = [&](TextView& view) {
        ++selectionChanges;
        toStart(view);
    };
    // Clears the hint just before the first edit is applied, so the first keystroke lands in empty
    // text; returning true lets the edit go ahead.
    textView->shouldChangeText = [&](TextView& view, platform::TextRange, const std::string&) {
        if (view.text == hint) view.text.clear();
        return true;
    };
    // Runs after each accepted edit. When the text has been emptied, it puts the hint back and
    // moves the cursor to the start.
    textView->didChange = [&](TextView& view) {
        if (!view.text.empty()) return;
        view.text = hint;
        view.setSelectedRange({0, 0});
    };

    // The user places the cursor at 5 on the hint; the hook moves it back to 0.
    EXPECT_TRUE(textView->simulateSelection({5, 0}));
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(textView->selectedRange(), (platform::TextRange{0, 0})) << "the hook put the cursor back";
    EXPECT_TRUE(textView->simulateTyping("Hi"));
    EXPECT_EQ(textView->text, "Hi");
    // Two backspaces empty "Hi"; didChange then restores the hint with the cursor at 0.
    EXPECT_TRUE(textView->simulateDeleteBackward());
    EXPECT_TRUE(textView->simulateDeleteBackward());
    EXPECT_EQ(textView->text, hint);
    EXPECT_EQ(textView->selectedRange(), (platform::TextRange{0, 0}));
    // The next keystroke clears the restored hint again.
    EXPECT_TRUE(textView->simulateTyping("X"));
    EXPECT_EQ(textView->text, "X");

    // A view that is not selectable refuses selection changes.
    textView->isSelectable = false;
    EXPECT_FALSE(textView->simulateSelection({0, 1}));
}

namespace {

/// A table of sites with a selection log and a delete swipe action.
class SitesTable : public TableViewDataSource, public TableViewDelegate {
public:
    // Section 0 holds two rows and section 1 three; the tests remove rows from this storage.
    std::vector<std::vector<std::string>> sections{{"Production", "Sandbox"}, {"Alpha", "Beta", "Gamma"}};
    std::vector<std::string> log;
    // When true, no custom swipe actions are offered, so the table falls back to its own single
    // Delete action.
    bool useStandardDelete = false;

    int numberOfSections(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRows(TableView&, int section) override {
        return static_cast<int>(sections[static_cast<std::size_t>(section)].size());
    }
    // Uses the index-path form of dequeue with the "Site" identifier that the fixture registers.
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& ip) override {
        auto cell = table.dequeueReusableCell("Site", ip);
        cell->textLabel()->text = sections[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)];
        return cell;
    }
    // Only section 1 has a header; section 0 gets none.
    std::optional<std::string> titleForHeader(TableView&, int section) override {
        if (section == 1) return "CUSTOM SITES";
        return std::nullopt;
    }
    // Only rows in section 1 may be edited, so deleting in section 0 fails.
    bool canEditRow(TableView&, const IndexPath& ip) override { return ip.section == 1; }
    // The row is removed from the model before deleteRows, so the data source already reports the
    // new row count when the table updates.
    void commitDelete(TableView& table, const IndexPath& ip) override {
        log.push_back("commit " + std::to_string(ip.row));
        auto& rows = sections[static_cast<std::size_t>(ip.section)];
        rows.erase(rows.begin() + ip.row);
        table.deleteRows({ip});
    }

    void didSelectRow(TableView&, const IndexPath& ip) override {
        log.push_back("select " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
    void didDeselectRow(TableView&, const IndexPath& ip) override {
        log.push_back("deselect " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
    // Returns null for section 0 and in standard mode; otherwise offers Rename (normal style) and
    // then Remove (destructive style).
    std::shared_ptr<SwipeActionsConfiguration> trailingSwipeActions(TableView& table, const IndexPath& ip) override {
        if (useStandardDelete || ip.section != 1) return nullptr;
        auto configuration = std::make_shared<SwipeActionsConfiguration>();
        configuration->actions.push_back(ContextualAction::create(
            ContextualAction::Style::normal, "Rename", [this](ContextualAction&, View&, auto done) {
                log.push_back("rename");
                done(true);
            }));
        configuration->actions.push_back(ContextualAction::create(
            ContextualAction::Style::destructive, "Remove", [this, &table, ip](ContextualAction& a, View& source, auto done) {
                log.push_back(a.title + " " + source.typeName());
                commitDelete(table, ip);
                done(true);
            }));
        return configuration;
    }
};

} // namespace

class TableViewTest : public ::testing::Test {
protected:
    // A grouped table with a 320 by 480 frame; one SitesTable instance serves as both data source
    // and delegate.
    std::shared_ptr<TableView> table = TableView::create(TableView::Style::grouped, Rect{{0, 0}, {320, 480}});
    std::shared_ptr<SitesTable> sites = std::make_shared<SitesTable>();

    void SetUp() override {
        // Registers the factory behind the "Site" identifier; without it, dequeuing with an index
        // path is fatal (see the last table test).
        table->registerCell("Site", [] { return TableViewCell::create(TableViewCell::CellStyle::defaultStyle); });
        table->setDataSource(sites);
        table->setDelegate(sites);
    }
    // Texts of the visible cells, in the order the table returns them.
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        for (const auto& cell : table->visibleCells()) texts.push_back(cell->textLabel()->text);
        return texts;
    }
};

// Data loads lazily, on the first layout pass.
TEST_F(TableViewTest, LoadsOnFirstLayoutWithSectionsInOrder) {
    EXPECT_FALSE(table->hasLoadedData());
    table->layoutIfNeeded();
    ASSERT_TRUE(table->hasLoadedData());
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(1), 3);
    // Asking about a section that does not exist gives 0 rather than failing.
    EXPECT_EQ(table->numberOfRows(7), 0);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Production", "Sandbox", "Alpha", "Beta", "Gamma"}));

    std::vector<std::string> order;
    for (const auto& sub : table->subviews()) order.push_back(sub->typeName() + ":" + sub->displayedText());
    // Cells and headers are subviews in layout order, and section 0 adds no header view.
    EXPECT_EQ(order, (std::vector<std::string>{"TableViewCell:", "TableViewCell:", "TableViewHeader:CUSTOM SITES",
                                               "TableViewCell:", "TableViewCell:", "TableViewCell:"}));
    auto beta = table->cellForRow({1, 1});
    ASSERT_NE(beta, nullptr);
    // A cell can be traced back to its index path, its table and its reuse identifier.
    EXPECT_EQ(table->indexPathForCell(*beta), (IndexPath{1, 1}));
    EXPECT_EQ(beta->tableView(), table);
    EXPECT_EQ(beta->reuseIdentifier(), "Site");
    // The expected top works out to 160.
    EXPECT_EQ(beta->frame.origin.y, 2 * 44 + 28 + 44);
}

// Adding the table to a window does not load it at once; the load happens on the next turn of the
// main queue, which pump runs.
TEST_F(TableViewTest, LoadsOnTheMainQueueTurnAfterEnteringAWindow) {
    auto window = Window::create();
    window->addSubview(table);
    EXPECT_FALSE(table->hasLoadedData()) << "not while the screen is still being put together";
    testsupport::pump();
    EXPECT_TRUE(table->hasLoadedData());
    EXPECT_EQ(table->visibleCells().size(), 5u);
}

TEST_F(TableViewTest, SingleSelectionMovesAndTellsTheDelegate) {
    table->reloadData();
    EXPECT_TRUE(table->simulateSelectRow({0, 1}));
    // Tapping another cell first deselects the old row and then selects the new one, and the
    // delegate hears both in that order.
    EXPECT_TRUE(table->cellForRow({1, 2})->simulateTap()) << "a tap on the cell selects its row";
    EXPECT_EQ(sites->log, (std::vector<std::string>{"select 0.1", "deselect 0.1", "select 1.2"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 2}));
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
    EXPECT_TRUE(table->cellForRow({1, 2})->isSelected());

    // A row that does not exist cannot be selected.
    EXPECT_FALSE(table->simulateSelectRow({4, 0})) << "no such row";
    table->allowsSelection = false;
    // With selection turned off, rows refuse selection and their cells stop accepting taps.
    EXPECT_FALSE(table->simulateSelectRow({0, 0}));
    EXPECT_FALSE(table->cellForRow({0, 0})->acceptsTaps());

    table->reloadData();
    // Reloading clears any selection.
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty()) << "a reload clears the selection";
}

TEST_F(TableViewTest, MultipleSelectionTogglesRowsAndKeepsTheirOrder) {
    table->allowsMultipleSelection = true;
    table->reloadData();
    table->simulateSelectRow({1, 2});
    table->simulateSelectRow({0, 0});
    table->simulateSelectRow({1, 0});
    // Selecting {0, 0} a second time toggles it off and tells the delegate. The remaining rows
    // keep the order in which they were selected.
    table->simulateSelectRow({0, 0});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{1, 2}, {1, 0}}));
    EXPECT_EQ(sites->log, (std::vector<std::string>{"select 1.2", "select 0.0", "select 1.0", "deselect 0.0"}));

    // Selecting from code tells the delegate nothing.
    table->deselectRow({1, 2}, true);
    // Code changes update the selection (the new row is appended at the end) but add nothing to
    // the log, which stays at four entries.
    table->selectRow({0, 1}, false);
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{1, 0}, {0, 1}}));
    EXPECT_EQ(sites->log.size(), 4u);
}

TEST_F(TableViewTest, DeleteRunsTheDestructiveSwipeActionOrTheStandardDelete) {
    table->reloadData();
    // The delete goes through the destructive Remove action, which logs its title and source and
    // then commits, removing Beta.
    EXPECT_TRUE(table->simulateDeleteRow({1, 1}));
    EXPECT_EQ(sites->log, (std::vector<std::string>{"Remove TableViewCell", "commit 1"}));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Production", "Sandbox", "Alpha", "Gamma"}));

    // Swipe actions are found by title; Rename exists for the row, Archive does not. Rename only
    // logs, so Alpha stays.
    EXPECT_TRUE(table->simulateSwipeAction({1, 0}, "Rename"));
    EXPECT_FALSE(table->simulateSwipeAction({1, 0}, "Archive"));
    EXPECT_FALSE(table->simulateDeleteRow({0, 0})) << "the data source does not allow editing section 0";
    EXPECT_FALSE(table->simulateDeleteRow({1, 9}));

    sites->log.clear();
    sites->useStandardDelete = true;
    // With no custom actions, the table offers a single Delete action of its own.
    const auto actions = table->trailingSwipeActions({1, 0});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->title, "Delete");
    // The standard delete calls commitDelete directly, with no action log line, and removes Alpha.
    EXPECT_TRUE(table->simulateDeleteRow({1, 0}));
    EXPECT_EQ(sites->log, (std::vector<std::string>{"commit 0"}));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Production", "Sandbox", "Gamma"}));
}

// Without an index path, an unregistered identifier gives null; with one, the call is fatal with
// this message. gtest checks that in a child process.
TEST_F(TableViewTest, UnregisteredCellIdentifierIsFatal) {
    EXPECT_EQ(table->dequeueReusableCell("Nope"), nullptr);
    EXPECT_DEATH(table->dequeueReusableCell("Nope", IndexPath{0, 0}), "unable to dequeue a cell with identifier Nope");
}

TEST(TableViewCellTest, LabelsAreMadeOnFirstUseInTheContentView) {
    auto plain = TableViewCell::create();
    // A fresh cell has no subviews, because its labels are made only on first use.
    EXPECT_TRUE(plain->subviews().empty());
    EXPECT_EQ(plain->detailTextLabel(), nullptr) << "the default style has no detail text";
    auto subtitle = TableViewCell::create(TableViewCell::CellStyle::subtitle);
    subtitle->detailTextLabel()->text = "detail";
    subtitle->imageView()->image = Image::systemNamed("globe");
    subtitle->textLabel()->text = "title";
    // The labels were first used in the order detail, image, title, yet the content view orders
    // them image, title, detail, so the order follows each label's role rather than the order of
    // use.
    const auto& content = subtitle->contentView()->subviews();
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]->typeName(), "ImageView");
    EXPECT_EQ(content[1]->displayedText(), "title");
    EXPECT_EQ(content[2]->displayedText(), "detail");
}

TEST(ScrollViewTest, DelegateHearsDragsAndOffsetChanges) {
    struct Recorder : ScrollViewDelegate {
        std::vector<std::string> calls;
        void scrollViewDidScroll(ScrollView& s) override {
            calls.push_back("didScroll " + std::to_string(static_cast<int>(s.contentOffset().y)));
        }
        void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
        void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
            calls.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
        }
        void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }
        void scrollViewDidScrollToTop(ScrollView&) override { calls.push_back("didScrollToTop"); }
    };
    auto scroll = ScrollView::create();
    auto recorder = std::make_shared<Recorder>();
    scroll->setDelegate(recorder);
    // A top inset of 20 is why scrolling to the top below settles at -20.
    scroll->contentInset = EdgeInsets{20, 0, 0, 0};

    // A drag with deceleration reports willBeginDragging, didScroll, didEndDragging with
    // decelerate, and didEndDecelerating, in that order.
    EXPECT_TRUE(scroll->simulateScroll({0, 120}, true));
    scroll->setContentOffset({0, 120}); // no change: no didScroll
    // Scrolling to the top moves the offset to minus the top inset, reports it, and then reports
    // didScrollToTop.
    EXPECT_TRUE(scroll->simulateScrollToTop());
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willBeginDragging", "didScroll 120", "didEndDragging decelerate",
                                                         "didEndDecelerating", "didScroll -20", "didScrollToTop"}));
    scroll->isScrollEnabled = false;
    // With scrolling off, the scroll is refused and the offset stays at -20.
    EXPECT_FALSE(scroll->simulateScroll({0, 10}));
    EXPECT_EQ(scroll->contentOffset(), (Point{0, -20}));
}

TEST(StackViewTest, ArrangedSubviewsFollowAddInsertAndRemoval) {
    auto a = Label::create("a");
    auto b = Label::create("b");
    auto c = Label::create("c");
    auto stack = StackView::create({a, c});
    stack->axis = LayoutAxis::vertical;
    // Inserting at index 1 puts b between a and c, and b also becomes a subview.
    stack->insertArrangedSubview(b, 1);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    EXPECT_EQ(stack->subviews().size(), 3u);

    // a stays a subview but is no longer arranged, while c leaves both lists when it is removed
    // from its superview. That leaves b as the only arranged view.
    stack->removeArrangedSubview(a);
    EXPECT_EQ(a->superview(), stack) << "removing an arranged view keeps it as a subview";
    c->removeFromSuperview();
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<View>>{b})) << "a removed subview is not arranged";
    b->isHidden = true;
    // Hidden arranged views are left out of the visible list.
    EXPECT_TRUE(stack->visibleArrangedSubviews().empty());
}

TEST(ActivityIndicatorViewTest, HiddenWheneverStoppedWhenItHidesWhenStopped) {
    struct Step {
        const char* name;
        std::function<void(ActivityIndicatorView&)> act;
        bool animating, hidden;
    };
    auto spinner = ActivityIndicatorView::create();
    // All steps share one spinner, so each step's expected state builds on the steps before it. A
    // new spinner starts hidden, and turning hide-when-stopped back on hides a stopped spinner at
    // once.
    const Step steps[] = {
        {"new", [](ActivityIndicatorView&) {}, false, true},
        {"start", [](ActivityIndicatorView& s) { s.startAnimating(); }, true, false},
        {"stop", [](ActivityIndicatorView& s) { s.stopAnimating(); }, false, true},
        {"keep shown when stopped", [](ActivityIndicatorView& s) { s.setHidesWhenStopped(false); }, false, false},
        {"start again", [](ActivityIndicatorView& s) { s.startAnimating(); }, true, false},
        {"stop, stays shown", [](ActivityIndicatorView& s) { s.stopAnimating(); }, false, false},
        {"hide when stopped again", [](ActivityIndicatorView& s) { s.setHidesWhenStopped(true); }, false, true},
    };
    for (const auto& step : steps) {
        step.act(*spinner);
        EXPECT_EQ(spinner->isAnimating(), step.animating) << step.name;
        EXPECT_EQ(spinner->isHidden, step.hidden) << step.name;
    }
}

namespace {

TEST(AttributedTextTest, LabelsAndButtonsShowTheirAttributedTextInPlaceOfThePlainOne) {
    // Three runs: an attachment tinted with the link colour, a plain space, and "About" with its
    // own font and colour.
    AttributedString title = AttributedString::withAttachment({Image::systemNamed("link"), Color::link()});
    title.append(AttributedString(" "));
    title.append(AttributedString("About", {Font::systemFont(13), Color::link()}));
    // string() and description() differ only in how the attachment run is shown.
    EXPECT_EQ(title.string(), "\xEF\xBF\xBC About");
    EXPECT_EQ(title.description(), "[system:link] About");
    ASSERT_EQ(title.runs().size(), 3u);
    EXPECT_EQ(title.runs()[0].attachment->tintColor, Color::link());
    EXPECT_EQ(title.runs()[2].attributes.foregroundColor, Color::link());

    auto button = Button::create();
    button->setTitle("plain");
    // The attributed title takes the place of the plain one in the displayed text.
    button->setAttributedTitle(title);
    EXPECT_EQ(button->displayedText(), "[system:link] About");
    // Selected has no attributed title of its own, so the normal one is used.
    button->isSelected = true; // a state without its own falls back to normal
    EXPECT_EQ(button->currentAttributedTitle()->string(), title.string());
    // Clearing the attributed title brings back the plain title.
    button->setAttributedTitle(std::nullopt);
    EXPECT_EQ(button->displayedText(), "plain");

    auto label = Label::create("plain");
    // The first run sets no font, only a colour. The appended result replaces "plain" in what the
    // label shows.
    label->attributedText = AttributedString("*", {std::nullopt, Color::systemRed()}).append(AttributedString("  URL"));
    EXPECT_EQ(label->displayedText(), "*  URL");
}

} // namespace

TEST_F(TextFieldTest, SelectionChangesAreToldWhileEditingOnly) {
    int changes = 0;
    field->didChangeSelection = [&](TextField&) { ++changes; };
    // Setting text from code does not count as a selection change.
    field->text = "set from code";
    EXPECT_EQ(changes, 0);
    // Each typed character moves the caret once, so two characters give two changes.
    ASSERT_TRUE(field->simulateTyping("ab"));
    EXPECT_EQ(changes, 2);
    field->simulateDeleteBackward();
    // The backspace and the clear each count once, bringing the total to 4.
    field->simulateClear();
    EXPECT_EQ(changes, 4);
    field->shouldChangeCharacters = [](TextField&, platform::TextRange, const std::string&) { return false; };
    // A refused character leaves the caret where it was, so the count does not change.
    field->simulateTyping("x"); // refused: the caret does not move
    EXPECT_EQ(changes, 4);
}
