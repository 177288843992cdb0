/*
 * Tests the declarative UI layer: observable models with published values and bindings, node trees
 * and their text dump, and hosting controllers that turn node trees into platform views in a
 * window. Helpers build a one-pixel image, a model with three published fields, and a lookup of a
 * label's text on screen. The hosting fixture makes a key window per test around a navigation
 * controller and pumps once so the root is installed. Tests change models, then call pump() to run
 * the rendering scheduled for the next turn, and advance() before checking pushes, pops and
 * presentations.
 */
#include "Platform/Foundation/Data.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Controls.hpp"
#include "Platform/UI/Declarative.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/DeclarativeHosting.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/ScreenDump.hpp"
#include "Platform/UI/ViewDump.hpp"
#include "Platform/UI/Window.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using testsupport::advance;
using testsupport::pump;

namespace {

using Log = std::vector<std::string>;

/// A decoded 1 x 1 PNG.
std::shared_ptr<Image> onePixelImage() {
    constexpr const char* kPng =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    // value_or turns a failed decode into an empty Data, so the image is always built from some
    // bytes rather than the optional being read when empty.
    return Image::fromData(platform::base64Decode(kPng).value_or(platform::Data{}));
}

// Each Published field is registered with the object, so writing it sends objectWillChange. The
// sites field starts with three entries, which the deletion tests depend on: offsets 0, 1 and 2
// map to its three entries.
class SettingsModel : public ObservableObject {
public:
    Published<std::string> name{*this, "Ada"};
    Published<bool> enabled{*this, false};
    Published<std::vector<std::string>> sites{*this, {"a.example", "b.example", "c.example"}};
};

// Substring check used against the multi-line screen dump, where each view is one line.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Looks a view up by identifier or label through ScreenDump. If nothing is found or it is not a
// Label, the result is a placeholder naming the query, so a failed EXPECT_EQ shows which lookup
// missed instead of crashing on null.
std::string labelText(const std::string& idOrLabel) {
    auto label = std::dynamic_pointer_cast<Label>(ScreenDump::findView(idOrLabel));
    return label ? label->text : "<no label " + idOrLabel + ">";
}

// Observation -------------------------------------------------------------------------------

TEST(ObservableObjectTest, PublishedSendsWillChangeBeforeItStoresTheValue) {
    SettingsModel model;
    Log seen;
    // The callback reads model.name when it runs, so the logged string shows whether the new value
    // had been stored yet; seeing the initial value proves the signal comes first.
    const auto token = model.objectWillChange().subscribe([&] { seen.push_back("name was " + model.name.get()); });
    model.name = "Grace";
    EXPECT_EQ(seen, (Log{"name was Ada"}));
    EXPECT_EQ(model.name.get(), "Grace");

    // modify sends one will-change before running the mutator, so the log gets the second name
    // entry first and then "modifying 3"; the mutator drops one entry, leaving 2.
    model.sites.modify([&](std::vector<std::string>& sites) {
        seen.push_back("modifying " + std::to_string(sites.size()));
        sites.pop_back();
    });
    EXPECT_EQ(seen, (Log{"name was Ada", "name was Grace", "modifying 3"}));
    EXPECT_EQ(model.sites->size(), 2u);

    // After unsubscribing, the write to enabled reaches no subscriber, so the log stays at its 3
    // entries.
    model.objectWillChange().unsubscribe(token);
    model.enabled = true;
    EXPECT_EQ(seen.size(), 3u);
}

TEST(ObservableObjectTest, ASubscriberRemovedWhileTheSignalIsSentIsNotCalled) {
    SettingsModel model;
    Log seen;
    // Declared before the first subscription so that lambda captures it by reference and sees the
    // token assigned below when it runs.
    ChangeSignal::Token second = 0;
    model.objectWillChange().subscribe([&] {
        seen.push_back("first");
        model.objectWillChange().unsubscribe(second);
    });
    second = model.objectWillChange().subscribe([&] { seen.push_back("second"); });
    // On the first write the first subscriber removes the second during the send, and the second
    // is skipped in that same send; the second write therefore also logs only "first".
    model.name = "x";
    model.name = "y";
    EXPECT_EQ(seen, (Log{"first", "first"}));
    // Only the first subscriber is left after the removal.
    EXPECT_EQ(model.objectWillChange().subscriberCount(), 1u);
}

TEST(ObservableObjectTest, BindingsReadAndWriteTheirSource) {
    SettingsModel model;
    // The binding writes straight through to the published field, so reading either side gives the
    // new value.
    auto name = model.name.binding();
    name.set("Linus");
    EXPECT_EQ(model.name.get(), "Linus");
    EXPECT_EQ(name.get(), "Linus");

    State<int> state(3);
    // A copied State shares its storage with the original: writing 4 through the copy's binding
    // changes the original's value from 3 to 4.
    auto copy = state;
    copy.binding().set(4);
    EXPECT_EQ(state.get(), 4);

    EXPECT_EQ(Binding<bool>::constant(true).get(), true);
    // A default-constructed binding reads as an empty string.
    EXPECT_EQ(Binding<std::string>{}.get(), "");

    std::vector<int> items{0, 1, 2, 3, 4};
    // Offsets 1 and 3 are removed; offset 9 is past the end of the five items and is ignored,
    // leaving {0, 2, 4}.
    removeOffsets(items, IndexSet{1, 3, 9});
    EXPECT_EQ(items, (std::vector<int>{0, 2, 4}));
}

// Node dump ---------------------------------------------------------------------------------------

TEST(NodeDumpTest, LinesDescribeNodesLikeTheViewDump) {
    // One expected dump per node: the name labels a failure, the node is built with its modifiers
    // and expected is the full dump text, two spaces of indent per level.
    struct Case {
        const char* name;
        Node node;
        std::string expected;
    };
    // Traced example: the stack case prints its alignment and spacing, then padding as
    // top,left,bottom,right, then frame=-x44 where '-' marks the missing width, then the free
    // attribute, with its two children indented below.
    const Case cases[] = {
        {"text with identifier and font",
         Node::text("Hello").font(Font::systemFont(17)).accessibilityIdentifier("title"),
         "Text id=title \"Hello\" font=System-17\n"},
        {"toggle shows its binding", Node::toggle("Wi-Fi", Binding<bool>::constant(true)), "Toggle \"Wi-Fi\" on\n"},
        {"secure field hides its text",
         Node::secureField("Password", Binding<std::string>::constant("abc")).accessibilityIdentifier("pw"),
         "SecureField id=pw placeholder=\"Password\" text=\"***\"\n"},
        {"button with a label node",
         Node::button(Node::label("Move", "link"), {}).role(ButtonRole::destructive).disabled(),
         "Button \"Move\" role=destructive disabled\n  label: Label \"Move\" image=system:link\n"},
        {"stack with modifiers",
         Node::vstack({Node::spacer(10), Node::divider()}, HorizontalAlignment::leading, 0)
             .frame(std::nullopt, 44)
             .padding(EdgeInsets{0, 16, 0, 16})
             .attribute("listRowInsets", "0"),
         "VStack alignment=leading spacing=0 padding=0,16,0,16 frame=-x44 listRowInsets=0\n  Spacer minLength=10\n"
         "  Divider\n"},
        {"text in a frame that spans its container, leading, and grows to its lines",
         Node::text("Title").frame(FlexibleFrame{kUnbounded, kUnbounded, HorizontalAlignment::leading}).fixedSize(false, true),
         "Text \"Title\" maxFrame=infxinf,leading fixedSize=vertical\n"},
        {"spacer as wide as it may be", Node::spacer().frame(FlexibleFrame{kUnbounded, std::nullopt}),
         "Spacer maxFrame=infx-,center\n"},
        {"section with header and identified rows",
         Node::section({Node::forEach(std::vector<std::string>{"a", "b"}, [](const std::string& s) { return s; },
                                      [](const std::string& s) { return Node::text(s); })
                            .onDelete([](const IndexSet&) {})},
                       Node::text("Sites")),
         "Section\n  header: Text \"Sites\"\n  ForEach onDelete\n    Text #a \"a\"\n    Text #b \"b\"\n"},
        {"scroll view over a column, indicator hidden",
         Node::scrollView({Node::text("row")}, false),
         "ScrollView indicators=hidden\n  Text \"row\"\n"},
        {"circular progress view, tinted and scaled",
         Node::progressView().progressViewStyle(ProgressViewStyle::circular).tint(Color::white()).scaleEffect(2),
         "ProgressView style=circular tint=#FFFFFF scale=2\n"},
        {"image made from bytes", Node::image(onePixelImage()), "Image image=data:1x1\n"},
        {"alert shows whether it is presented",
         Node::text("x").alert("Oops", Binding<bool>::constant(true)).navigationTitle("Main"),
         "Text \"x\" title=\"Main\" alert=\"Oops\"(presented)\n"},
    };
    // Streaming c.name into the expectation tells which case failed.
    for (const auto& c : cases) EXPECT_EQ(dumpNodes(c.node), c.expected) << c.name;
}

TEST(NodeDumpTest, FindNodePrefersIdentifiersThenTexts) {
    // The tree has a text reading "save" and a button whose identifier is "save"; the lookup must
    // return the button, showing identifiers are matched before texts.
    const auto tree = Node::vstack({Node::text("save"), Node::button("Save", {}).accessibilityIdentifier("save"),
                                    Node::menu(Node::systemImage("ellipsis"), {Node::button("Rename", {})})});
    ASSERT_NE(findNode(tree, "save"), nullptr);
    EXPECT_EQ(findNode(tree, "save")->kind, Node::Kind::button);
    // The Rename button sits inside the menu's entries, so the search descends into menu children
    // too.
    ASSERT_NE(findNode(tree, "Rename"), nullptr);
    EXPECT_EQ(findNode(tree, "Rename")->kind, Node::Kind::button);
    EXPECT_EQ(findNode(tree, "missing"), nullptr);
}

// Hosting ------------------------------------------------------------------------------------------

class HostingTest : public ::testing::Test {
protected:
    // Every test makes its own key window through showRoot, so windows are reset after each one.
    void TearDown() override { Window::resetAll(); }

    /// Shows a hosting controller of `body` at the root of a navigation
    /// controller in a key window (the window installs its root on the next turn).
    std::shared_ptr<HostingController> show(HostingController::Body body) {
        // The host is kept in the fixture so tests can call tap, setToggle and other drivers on it
        // after show returns.
        host = HostingController::create(std::move(body));
        navigation = NavigationController::create(host);
        showRoot(navigation);
        return host;
    }
    // Used directly by tests whose root is not a navigation controller around the host, such as a
    // host that embeds its own navigation view.
    void showRoot(const std::shared_ptr<ViewController>& root) {
        window = Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        pump();
    }

    // Bodies capture the fixture by reference, so these fields must outlive every rendering made
    // during a test.
    SettingsModel model;
    Log log;
    std::shared_ptr<HostingController> host;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
};

TEST_F(HostingTest, ModelChangesCoalesceIntoOneRenderingOnTheNextTurn) {
    show([&] { return Node::vstack({Node::text("Hello " + model.name.get()).accessibilityIdentifier("greeting")}); });
    EXPECT_EQ(labelText("greeting"), "Hello Ada");
    // Counted after the first rendering so the test measures only the renderings caused by the
    // writes below.
    const auto before = host->renderCount();

    model.name = "Grace";
    model.name = "Linus";
    model.enabled = true;
    // Three writes only schedule a rendering; nothing is rendered yet and the label still shows
    // the first name.
    EXPECT_TRUE(host->isRenderScheduled());
    EXPECT_EQ(host->renderCount(), before);
    EXPECT_EQ(labelText("greeting"), "Hello Ada");
    // One pump runs one rendering using the last written name; the second pump finds nothing
    // scheduled, so the count stays at before + 1.
    pump();
    EXPECT_EQ(host->renderCount(), before + 1);
    EXPECT_EQ(labelText("greeting"), "Hello Linus");
    pump();
    EXPECT_EQ(host->renderCount(), before + 1);

    // renderNow takes the place of a scheduled rendering.
    model.name = "Ken";
    // renders at once and cancels the scheduled rendering, so the following pump adds nothing and
    // the total is before + 2, not before + 3.
    host->renderNow();
    EXPECT_EQ(labelText("greeting"), "Hello Ken");
    pump();
    EXPECT_EQ(host->renderCount(), before + 2);
}

TEST_F(HostingTest, ExplicitlyObservedModelsRerenderBodiesThatDoNotReadThem) {
    SettingsModel other;
    int evaluations = 0;
    // The second argument lists models to observe even though the body never reads them.
    host = HostingController::create(
        [&] {
            ++evaluations;
            return Node::text("static");
        },
        {&other});
    navigation = NavigationController::create(host);
    showRoot(navigation);
    // The first rendering already evaluated the body, so counting starts from here.
    const int before = evaluations;
    other.enabled = true;
    // The write to the listed model schedules a rendering that evaluates the body once more.
    pump();
    EXPECT_EQ(evaluations, before + 1);
    model.enabled = true; // never read, never observed
    pump();
    EXPECT_EQ(evaluations, before + 1);
}

TEST_F(HostingTest, RenderedButtonsShowInTheScreenDumpAndTakeTheEventDriversTaps) {
    int saves = 0;
    show([&] {
        // The outer stack carries the identifier "form"; the hidden text must not appear in the
        // dump and the disabled button must take no taps.
        return Node::vstack({Node::text("Profile").font(Font::boldSystemFont(17)),
                             Node::button("Save", [&] { ++saves; }).accessibilityIdentifier("save"),
                             Node::button("Archive", [&] { ++saves; }).disabled(),
                             Node::text("secret").hidden()})
            .accessibilityIdentifier("form");
    });
    const auto screen = ScreenDump::render();
    EXPECT_TRUE(contains(screen, "HostingController")) << screen;
    EXPECT_TRUE(contains(screen, "HostingView")) << screen;
    EXPECT_TRUE(contains(screen, "StackView id=form")) << screen;
    EXPECT_TRUE(contains(screen, "Label \"Profile\" font=System-Bold-17")) << screen;
    EXPECT_TRUE(contains(screen, "Button id=save \"Save\"")) << screen;
    // A button without a font modifier dumps with System-15.
    EXPECT_TRUE(contains(screen, "Button \"Archive\" font=System-15 disabled")) << screen;
    EXPECT_FALSE(contains(screen, "secret")) << screen;

    // ScreenDump::tap finds the button by identifier, host->tap by its title; both go through the
    // same action, so the count goes 1 then 2.
    ASSERT_TRUE(ScreenDump::tap("save").has_value());
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(host->tap("Save").has_value());
    EXPECT_EQ(saves, 2);
    // Tapping a disabled button, or an unknown name, returns an empty optional and leaves the
    // count at 2.
    EXPECT_FALSE(ScreenDump::tap("Archive").has_value());
    EXPECT_FALSE(host->tap("nothing").has_value());
    EXPECT_EQ(saves, 2);
}

TEST_F(HostingTest, ScrollViewsProgressStylesAndMadeImagesRender) {
    int taps = 0;
    show([&] {
        // Node::scrollView is called without the indicator flag here, so the indicator stays
        // shown.
        return Node::scrollView({Node::image(onePixelImage()),
                                 Node::button("Go", [&] { ++taps; }),
                                 Node::progressView()
                                     .progressViewStyle(ProgressViewStyle::circular)
                                     .tint(Color::white())
                                     .scaleEffect(2)
                                     .accessibilityIdentifier("spinner")});
    });
    // The body's root is the scroll view, so the host's rendered view is the ScrollView itself.
    auto scroll = std::dynamic_pointer_cast<ScrollView>(host->renderedView());
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->showsVerticalScrollIndicator);
    const auto screen = ScreenDump::render();
    EXPECT_TRUE(contains(screen, "ScrollView\n")) << screen;
    EXPECT_TRUE(contains(screen, "ImageView image=data:1x1")) << screen;
    EXPECT_TRUE(contains(screen, "ActivityIndicatorView id=spinner circular tint=#FFFFFF animating")) << screen;
    ASSERT_TRUE(host->tap("Go").has_value());
    EXPECT_EQ(taps, 1);
    // The content of the scroll view is its first subview; the progress view, the last of the
    // three nodes, is that content's last subview.
    auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(
        scroll->subviews().front()->subviews().back());
    ASSERT_NE(spinner, nullptr);
    // scaleEffect(2) becomes a uniform transform of 2 on both axes.
    EXPECT_EQ(spinner->transform, AffineTransform::scale(2, 2));
}

TEST_F(HostingTest, ATextLinesUpAsItsFlexibleFramePlacesIt) {
    show([] {
        return Node::vstack({
            Node::text("plain"),
            Node::text("leading").frame(FlexibleFrame{kUnbounded, std::nullopt, HorizontalAlignment::leading}),
            Node::text("centred").frame(FlexibleFrame{kUnbounded, std::nullopt, HorizontalAlignment::center}),
            Node::text("trailing").frame(FlexibleFrame{kUnbounded, std::nullopt, HorizontalAlignment::trailing}),
        });
    });
    // A text with no frame and a leading frame both keep natural alignment; center maps to center
    // and trailing to right.
    const struct {
        const char* text;
        TextAlignment alignment;
    } cases[] = {{"plain", TextAlignment::natural},
                 {"leading", TextAlignment::natural},
                 {"centred", TextAlignment::center},
                 {"trailing", TextAlignment::right}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Labels are found by their text within the host's rendered view, not through the window's
        // screen dump.
        const auto label = std::dynamic_pointer_cast<Label>(platform::ui::findView(host->renderedView(), c.text));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->textAlignment, c.alignment);
    }
}

TEST_F(HostingTest, TogglesAndTextFieldsWriteTheirBindings) {
    std::string submitted;
    show([&] {
        return Node::vstack({Node::toggle("Enabled", model.enabled.binding()).accessibilityIdentifier("enabled"),
                             Node::textField("Your name", model.name.binding())
                                 .accessibilityIdentifier("name")
                                 .onSubmit([&] { submitted = model.name.get(); })});
    });
    // setToggle finds the switch by identifier and writes through its binding at once, before any
    // rendering.
    ASSERT_TRUE(host->setToggle("enabled", true).has_value());
    EXPECT_TRUE(model.enabled.get());
    // Setting an already-on toggle to on still succeeds and leaves the value true.
    ASSERT_TRUE(host->setToggle("Enabled", true).has_value()); // by its label; already on
    EXPECT_TRUE(model.enabled.get());
    // The switch view reflects the binding only after the rendering runs.
    pump();
    EXPECT_TRUE(contains(ScreenDump::render(), "Switch id=enabled on"));

    // A write from code also reaches the switch on the next rendering.
    model.enabled = false;
    pump();
    EXPECT_TRUE(contains(ScreenDump::render(), "Switch id=enabled off"));

    // Typed text is appended to the field's current text, so the model holds the initial name
    // followed by the typed suffix.
    ASSERT_TRUE(ScreenDump::type("name", " L.").has_value());
    EXPECT_EQ(model.name.get(), "Ada L.");
    pump();
    auto field = std::dynamic_pointer_cast<TextField>(ScreenDump::findView("name"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text, "Ada L.");
    EXPECT_TRUE(field->isFirstResponder()) << "the rendering keeps the focus in the field";
    // The second typed character is appended after the rendering; onSubmit then reads the model,
    // which holds both typed parts.
    ASSERT_TRUE(host->type("name", "!").has_value());
    ASSERT_TRUE(host->submit("name").has_value());
    EXPECT_EQ(submitted, "Ada L.!");
}

TEST_F(HostingTest, ListRowsDeleteThroughTheirForEachWithTheRowsPosition) {
    // Captures the offsets handed to onDelete so the test can check they are positions within the
    // ForEach, not rows of the section.
    IndexSet deleted;
    int opened = 0;
    int pinned = 0;
    show([&] {
        return Node::list({
            Node::button("Open", [&] { ++opened; }),
            Node::section(
                {Node::text("Fixed row"),
                 Node::forEach(model.sites.get(), [](const std::string& site) { return site; },
                               [&](const std::string& site) {
                                   // Only the c.example row gets a swipe action; the other rows
                                   // get an empty list.
                                   return Node::text(site).swipeActions(
                                       site == "c.example" ? std::vector<Node>{Node::button("Pin", [&] { ++pinned; })}
                                                           : std::vector<Node>{});
                               })
                     .onDelete([&](const IndexSet& offsets) {
                         deleted = offsets;
                         model.sites.modify([&](std::vector<std::string>& sites) { removeOffsets(sites, offsets); });
                     })},
                Node::text("Sites"), Node::text("Swipe to delete")),
        });
    });
    const auto screen = ScreenDump::render();
    EXPECT_TRUE(contains(screen, "TableViewHeader \"Sites\"")) << screen;
    EXPECT_TRUE(contains(screen, "TableViewFooter \"Swipe to delete\"")) << screen;

    // b.example is the third row of its section after the fixed row, but its offset within the
    // ForEach is 1.
    ASSERT_TRUE(host->deleteRow("b.example").has_value());
    EXPECT_EQ(deleted, IndexSet{1});
    // The rendering rebuilds the rows from the modified model, so the b.example row is gone.
    pump();
    EXPECT_EQ(model.sites.get(), (std::vector<std::string>{"a.example", "c.example"}));
    EXPECT_EQ(ScreenDump::findView("b.example"), nullptr);
    // After the first deletion a.example is still at offset 0.
    ASSERT_TRUE(host->deleteRow("a.example").has_value());
    EXPECT_EQ(deleted, IndexSet{0});
    pump();

    // The fixed row is not part of the ForEach with onDelete, so it cannot be deleted.
    EXPECT_FALSE(host->deleteRow("Fixed row").has_value());
    // A row with swipe actions offers them instead of the delete action.
    EXPECT_FALSE(host->deleteRow("c.example").has_value());
    ASSERT_TRUE(host->swipeAction("c.example", "Pin").has_value());
    EXPECT_EQ(pinned, 1);

    // A button row is tapped through its row; a text row takes no taps.
    ASSERT_TRUE(ScreenDump::tap("Open").has_value());
    EXPECT_EQ(opened, 1);
    // The Open button row is tapped through its row; the text row takes none and the tap returns
    // empty.
    EXPECT_FALSE(host->tap("Fixed row").has_value());
}

TEST_F(HostingTest, NavigationLinksPushAHostOfTheirDestination) {
    show([&] {
        // The destination closure is evaluated in the pushed host, not in this body.
        return Node::vstack({Node::navigationLink("Details", [&] {
                                 return Node::text("Detail of " + model.name.get())
                                     .accessibilityIdentifier("detail")
                                     .navigationTitle("Details");
                             }).accessibilityIdentifier("details")});
    });
    ASSERT_TRUE(ScreenDump::tap("details").has_value());
    // The push is only checked after advancing, here by 1.
    advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto detail = std::dynamic_pointer_cast<HostingController>(navigation->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(labelText("detail"), "Detail of Ada");
    EXPECT_TRUE(contains(ScreenDump::render(), "NavigationBar \"Details\""));

    // The destination follows the models it reads.
    model.name = "Grace";
    // The pushed host observes the models its own body reads, so a name change re-renders the
    // detail.
    pump();
    EXPECT_EQ(labelText("detail"), "Detail of Grace");

    // Going back pops the pushed host; after advancing, the stack is down to the root.
    ASSERT_TRUE(navigation->simulateBackTap());
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(HostingTest, ALinkBoundToIsActiveIsPushedAndPoppedWithTheBinding) {
    show([&] {
        // With an isActive binding the link pushes when the binding turns true and pops when it
        // turns false.
        return Node::navigationLink(
                   "Add site",
                   [&] {
                       return Node::button("Close", [&] { model.enabled = false; }).accessibilityIdentifier("close");
                   },
                   model.enabled.binding())
            .accessibilityIdentifier("add");
    });
    // A write from code pushes only after the rendering and the push both run.
    model.enabled = true;
    pump();
    advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);

    // The Close button clears the binding, which pops the destination on the next rendering.
    ASSERT_TRUE(ScreenDump::tap("close").has_value());
    pump();
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(model.enabled.get());

    // A tap sets the binding; going back clears it.
    ASSERT_TRUE(ScreenDump::tap("add").has_value());
    EXPECT_TRUE(model.enabled.get());
    pump();
    advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    // The back tap pops first; the binding is cleared after the pop has run and the next pump.
    ASSERT_TRUE(navigation->simulateBackTap());
    advance(1);
    pump();
    EXPECT_FALSE(model.enabled.get());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(HostingTest, ANavigationViewShowsItsContentUnderItsOwnBarKeptAcrossRenderings) {
    bool cancelled = false;
    // The body wraps its content in a navigation view, so the host embeds a navigation controller
    // of its own rather than relying on the fixture's one.
    host = HostingController::create([&] {
        return Node::navigationView(
            Node::vstack({Node::text("Sites: " + std::to_string(model.sites->size())).accessibilityIdentifier("count"),
                          Node::navigationLink("Add", [] { return Node::text("Form"); })
                              .accessibilityIdentifier("add")})
                .navigationTitle("Select")
                .toolbar({Node::button("Cancel", [&] { cancelled = true; }).accessibilityIdentifier("cancel")},
                         {Node::button("Done", {})}));
    });
    // showRoot is used directly so the host is the window's root and its one child is the inner
    // navigation controller.
    showRoot(host);
    ASSERT_EQ(host->children().size(), 1u);
    auto inner = std::dynamic_pointer_cast<NavigationController>(host->children().front());
    ASSERT_NE(inner, nullptr);
    const auto screen = ScreenDump::render();
    EXPECT_TRUE(contains(screen, "NavigationBar \"Select\"")) << screen;
    EXPECT_TRUE(contains(screen, "BarButton id=cancel \"Cancel\"")) << screen;
    EXPECT_TRUE(contains(screen, "BarButton \"Done\"")) << screen;
    // The leading toolbar button's action runs when tapped through the bar.
    ASSERT_TRUE(ScreenDump::tap("cancel").has_value());
    EXPECT_TRUE(cancelled);

    ASSERT_TRUE(ScreenDump::tap("add").has_value());
    advance(1);
    ASSERT_EQ(inner->viewControllers().size(), 2u);
    // Appending a site schedules a rendering of the host while the destination is still pushed.
    model.sites.modify([](std::vector<std::string>& sites) { sites.push_back("d.example"); });
    pump();
    ASSERT_EQ(host->children().size(), 1u);
    // The rendering keeps the same inner navigation controller, so its pushed stack of 2 stays and
    // the top stays visible.
    EXPECT_EQ(host->children().front(), inner);
    EXPECT_EQ(inner->viewControllers().size(), 2u);
    EXPECT_TRUE(inner->topViewController()->isVisible());
    ASSERT_TRUE(inner->simulateBackTap());
    advance(1);
    // After going back the count reads 4: the three initial sites plus the appended one.
    EXPECT_EQ(labelText("count"), "Sites: 4");
}

TEST_F(HostingTest, AnAlertIsPresentedWhileItsBindingIsTrue) {
    int deletions = 0;
    show([&] {
        // Buttons with roles map to alert actions of the same style; the trailing string becomes
        // the message.
        return Node::text("Body").alert("Delete site?", model.enabled.binding(),
                                        {Node::button("Delete", [&] { ++deletions; }).role(ButtonRole::destructive),
                                         Node::button("Keep", {}).role(ButtonRole::cancel)},
                                        "It cannot be undone.");
    });
    // The binding starts false, so nothing is presented.
    EXPECT_EQ(host->presentedViewController(), nullptr);
    model.enabled = true;
    pump();
    advance(1);
    auto alert = std::dynamic_pointer_cast<AlertController>(host->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Delete site?");
    EXPECT_EQ(alert->message, "It cannot be undone.");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->style(), AlertAction::Style::destructive);
    EXPECT_EQ(alert->actions()[1]->style(), AlertAction::Style::cancel);

    // Tapping an alert action runs it and resets the binding to false; the dismissal is seen after
    // the next rendering.
    ASSERT_TRUE(ScreenDump::tap("Delete").has_value());
    advance(1);
    EXPECT_FALSE(model.enabled.get());
    EXPECT_EQ(deletions, 1);
    pump();
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // Turning the binding off from code dismisses it.
    model.enabled = true;
    pump();
    advance(1);
    ASSERT_NE(host->presentedViewController(), nullptr);
    // Turning the binding off from code dismisses the alert without running any action, so
    // deletions stays 1.
    model.enabled = false;
    pump();
    advance(1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(deletions, 1);
}

TEST_F(HostingTest, AnAlertWithoutButtonsHasAnOkButton) {
    show([&] { return Node::text("Body").alert("Saved", model.enabled.binding()); });
    model.enabled = true;
    pump();
    advance(1);
    auto alert = std::dynamic_pointer_cast<AlertController>(host->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // An alert given no buttons gets one action, titled OK.
    ASSERT_EQ(alert->actions().size(), 1u);
    ASSERT_TRUE(ScreenDump::tap("OK").has_value());
    advance(1);
    // Tapping OK resets the binding just as a listed button does.
    EXPECT_FALSE(model.enabled.get());
}

TEST_F(HostingTest, ASheetDismissedByItsContentResetsItsBinding) {
    int dismissals = 0;
    show([&] {
        return Node::text("Main").sheet(
            model.enabled.binding(),
            [&] {
                // dismissAction is taken while the sheet's body is evaluated, so it closes the
                // sheet being rendered.
                auto close = dismissAction();
                return Node::button("Close " + model.name.get(), close).accessibilityIdentifier("close");
            },
            [&] { ++dismissals; });
    });
    model.enabled = true;
    pump();
    advance(1);
    auto sheet = std::dynamic_pointer_cast<HostingController>(host->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(contains(ScreenDump::render(), "Button id=close \"Close Ada\""));

    // The content's dismiss closes the sheet, resets the binding and runs onDismiss once.
    ASSERT_TRUE(ScreenDump::tap("close").has_value());
    advance(1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_FALSE(model.enabled.get());
    EXPECT_EQ(dismissals, 1);
    // A later rendering with the binding false does not present the sheet again.
    pump();
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

/// A platform screen shown by a declarative one; counts what it is asked.
class CountingRepresentable : public ViewControllerRepresentable {
public:
    // Shared through a shared_ptr because the cover's body makes a new representable on every
    // evaluation; all of them write to the same counts the test reads.
    struct Counts {
        int coordinators = 0;
        int controllers = 0;
        int updates = 0;
        std::function<void()> dismiss;
        // Held weakly so the test sees the made controller without keeping it alive after the
        // cover closes.
        std::weak_ptr<ViewController> made;
    };
    explicit CountingRepresentable(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) {}
    // The coordinator holds the count at the time it was made, so makeViewController can check it
    // got the coordinator made for it.
    std::shared_ptr<void> makeCoordinator() override {
        ++counts_->coordinators;
        return std::make_shared<int>(counts_->coordinators);
    }
    std::shared_ptr<ViewController> makeViewController(const Context& context) override {
        ++counts_->controllers;
        EXPECT_EQ(*std::static_pointer_cast<int>(context.coordinator), counts_->coordinators);
        // Keeps the context's dismiss so the test can close the cover from outside.
        counts_->dismiss = context.dismiss;
        auto made = ViewController::create();
        counts_->made = made;
        return made;
    }
    // Called on re-renderings that keep the controller; counted so the test can require at least
    // one.
    void updateViewController(ViewController&, const Context&) override { ++counts_->updates; }

private:
    std::shared_ptr<Counts> counts_;
};

TEST_F(HostingTest, AFullScreenCoverHostsARepresentableUntilItsDismissActionCloses) {
    auto counts = std::make_shared<CountingRepresentable::Counts>();
    show([&] {
        return Node::text("Main").fullScreenCover(model.enabled.binding(), [&, counts] {
            return Node::vstack({Node::text(model.name.get()),
                                 Node::representable(std::make_shared<CountingRepresentable>(counts))});
        });
    });
    // Two presentations: each makes a fresh coordinator and controller, so both counts equal the
    // round number after presenting.
    for (int round = 1; round <= 2; ++round) {
        model.enabled = true;
        pump();
        // Advances by 2 and pumps again before the cover is checked.
        advance(2);
        pump();
        auto cover = std::dynamic_pointer_cast<HostingController>(host->presentedViewController());
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(cover->modalPresentationStyle, ModalPresentationStyle::fullScreen);
        EXPECT_EQ(counts->controllers, round);
        auto made = counts->made.lock();
        ASSERT_TRUE(made);
        // The made controller is a child of the cover's host.
        EXPECT_EQ(made->parent(), cover);

        // A re-rendering keeps the controller and its coordinator.
        model.name = "Grace " + std::to_string(round);
        // A re-rendering of the cover keeps the controller and coordinator, and calls
        // updateViewController instead.
        pump();
        EXPECT_EQ(counts->coordinators, round);
        EXPECT_EQ(counts->controllers, round);
        EXPECT_GE(counts->updates, 1);
        EXPECT_EQ(counts->made.lock(), made);

        // The context's dismiss closes the cover and resets the binding, so the next round can
        // present it again.
        counts->dismiss();
        pump();
        advance(2);
        pump();
        EXPECT_EQ(host->presentedViewController(), nullptr);
        EXPECT_FALSE(model.enabled.get());
    }
}

TEST(DeclarativeNodeTest, AZStackKeepsItsAlignment) {
    EXPECT_EQ(dumpNodes(Node::zstack({Node::text("a")}, HorizontalAlignment::leading)),
              "ZStack alignment=leading\n  Text \"a\"\n");
    // A z-stack with the default alignment prints no alignment attribute.
    EXPECT_EQ(dumpNodes(Node::zstack({Node::text("a")})), "ZStack\n  Text \"a\"\n");
}

TEST_F(HostingTest, AppearAndDisappearFollowTheNodeAndTheScreen) {
    // The extra row exists only while enabled is true, so its appear and disappear follow the
    // model.
    host = HostingController::create([&] {
        std::vector<Node> rows{Node::text("always")
                                   .onAppear([&] { log.push_back("always+"); })
                                   .onDisappear([&] { log.push_back("always-"); })};
        if (model.enabled.get()) {
            rows.push_back(Node::text("extra")
                               .onAppear([&] { log.push_back("extra+"); })
                               .onDisappear([&] { log.push_back("extra-"); }));
        }
        return Node::vstack(std::move(rows));
    });
    // Loading the view renders it, yet onAppear waits for the screen to appear.
    host->loadViewIfNeeded();
    EXPECT_TRUE(log.empty()) << "nothing appears before the screen does";
    navigation = NavigationController::create(host);
    showRoot(navigation);
    EXPECT_EQ(log, (Log{"always+"}));

    model.enabled = true;
    pump();
    EXPECT_EQ(log, (Log{"always+", "extra+"}));
    // A change that leaves the same rows re-renders without firing appear again.
    model.name = "unrelated";
    pump();
    EXPECT_EQ(log, (Log{"always+", "extra+"}));
    model.enabled = false;
    pump();
    EXPECT_EQ(log, (Log{"always+", "extra+", "extra-"}));

    // Covering the host with a pushed screen fires disappear for its shown rows; extra is already
    // gone, so only "always-" is added.
    navigation->push(ViewController::create(), false);
    pump();
    EXPECT_EQ(log, (Log{"always+", "extra+", "extra-", "always-"}));
    // Popping back fires appear again for the rows then shown.
    navigation->pop(false);
    pump();
    EXPECT_EQ(log, (Log{"always+", "extra+", "extra-", "always-", "always+"}));
}

TEST_F(HostingTest, UseStateKeepsAViewsStateAcrossRenderingsWhileItIsUsed) {
    show([&] {
        if (model.enabled.get()) return Node::text("counter gone");
        // The state is kept under the key "counter" only while each rendering asks for it.
        auto count = useState<int>("counter", 0);
        return Node::button("Count " + std::to_string(count.get()), [count] { count.set(count.get() + 1); })
            .accessibilityIdentifier("counter");
    });
    // Each tap adds 1 and each pump re-renders, so after two taps the button reads Count 2.
    ASSERT_TRUE(ScreenDump::tap("counter").has_value());
    pump();
    ASSERT_TRUE(ScreenDump::tap("counter").has_value());
    pump();
    EXPECT_TRUE(contains(ScreenDump::render(), "Button id=counter \"Count 2\""));

    // One rendering skips useState, so the state is dropped; when the counter returns it starts
    // again at 0.
    model.enabled = true;
    pump();
    model.enabled = false;
    pump();
    EXPECT_TRUE(contains(ScreenDump::render(), "Button id=counter \"Count 0\""));
    // Outside a rendering useState returns its initial value.
    EXPECT_EQ(useState<int>("outside a rendering", 7).get(), 7);
}

TEST_F(HostingTest, MenusOpenAnActionSheetOfTheirEntries) {
    std::string selection = "b";
    show([&] {
        // The menu's entries are flattened into one action sheet: the section's buttons are listed
        // in place, the divider adds no action, and a Cancel action is appended.
        return Node::vstack(
            {Node::menu(Node::systemImage("ellipsis"),
                        {Node::button(Node::label("Rename", "link"), [&] { log.push_back("rename"); }),
                         Node::divider(),
                         Node::section({Node::button("Remove", [&] { log.push_back("remove"); })
                                            .role(ButtonRole::destructive),
                                        Node::button("Locked", [&] { log.push_back("locked"); }).disabled()})})
                 .accessibilityIdentifier("more"),
             Node::picker("Letter",
                          {Node::forEach(
                              std::vector<std::string>{"Alpha", "Beta"}, [](const std::string& s) { return s; },
                              [](const std::string& s) { return Node::text(s).tag(s == "Alpha" ? "a" : "b"); })},
                          Binding<std::string>([&] { return selection; }, [&](std::string v) { selection = v; }))
                 .accessibilityIdentifier("letter")});
    });
    // The picker shows the text of the entry whose tag equals the selection "b".
    EXPECT_TRUE(contains(ScreenDump::render(), "Picker id=letter \"Beta\""));
    ASSERT_TRUE(ScreenDump::tap("more").has_value());
    advance(1);
    auto sheet = std::dynamic_pointer_cast<AlertController>(host->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->preferredStyle(), AlertController::Style::actionSheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) titles.push_back(action->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Rename", "Remove", "Locked", "Cancel"}));
    // The third action, from the disabled button, is disabled.
    EXPECT_FALSE(sheet->actions()[2]->isEnabled());
    // Tapping an entry runs its action and dismisses the sheet.
    ASSERT_TRUE(ScreenDump::tap("Remove").has_value());
    advance(1);
    EXPECT_EQ(log, (Log{"remove"}));
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // chooseMenuItem fails on a disabled entry and runs an enabled one without opening the sheet.
    EXPECT_FALSE(host->chooseMenuItem("more", "Locked").has_value());
    ASSERT_TRUE(host->chooseMenuItem("more", "Rename").has_value());
    EXPECT_EQ(log, (Log{"remove", "rename"}));

    ASSERT_TRUE(ScreenDump::tap("letter").has_value());
    advance(1);
    // Choosing an entry from the picker's sheet writes that entry's tag to the binding.
    ASSERT_TRUE(ScreenDump::tap("Alpha").has_value());
    advance(1);
    EXPECT_EQ(selection, "a");
    // chooseMenuItem also drives a picker by entry text, setting the selection back to "b".
    ASSERT_TRUE(host->chooseMenuItem("letter", "Beta").has_value());
    EXPECT_EQ(selection, "b");
}

TEST_F(HostingTest, TheNodeTreeOfTheLastRenderingCanBeInspected) {
    show([&] {
        return Node::vstack({Node::text(model.name.get()).accessibilityIdentifier("name"),
                             Node::toggle("On", model.enabled.binding())});
    });
    // The host keeps the node tree of its last rendering, so lookups and dumps work without the
    // view tree.
    ASSERT_NE(host->findNode("name"), nullptr);
    EXPECT_EQ(host->findNode("name")->textContent, "Ada");
    EXPECT_EQ(host->dumpNodes(), "VStack\n  Text id=name \"Ada\"\n  Toggle \"On\" off\n");
    model.name = "Grace";
    pump();
    // After the rendering, the root node's first child holds the new name.
    EXPECT_EQ(host->rootNode().children.front().textContent, "Grace");
    // A vstack is rendered as a StackView.
    EXPECT_EQ(host->renderedView()->typeName(), "StackView");
}

} // namespace
