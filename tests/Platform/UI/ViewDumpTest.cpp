/*
 * Tests the text dump of a view tree and the searches that use the same tree. dumpViews writes one
 * indented line per view, dumpLine formats a single view, and dumpNumber and dumpURL normalise the
 * values that appear in those lines. findView, findTappable and findLongPressable look views up by
 * identifier or text. The shared LoginScreen fixture builds a small hierarchy with a hidden
 * banner, a stack of fields and a half-transparent switch, so several tests see the same mix of
 * visible and hidden views. The expected strings pin the exact format: two spaces of indent per
 * depth level and a fixed order of parts within each line.
 */
#include "Platform/UI/Controls.hpp"
#include "Platform/UI/Gesture.hpp"
#include "Platform/UI/ViewDump.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::ui;

namespace {

// Appends a newline after every line, the last one included. An empty vector gives an empty
// string, and every expected block in the tests ends with a newline.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

/// A login screen: a title, a hidden error banner, a form and a switch.
struct LoginScreen {
    // Each view is made in its member initializer and wired in the constructor. Tests compare
    // found views against these members by pointer identity.
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<Label> title = Label::create("Welcome");
    std::shared_ptr<View> banner = View::create();
    std::shared_ptr<StackView> form = StackView::create();
    std::shared_ptr<TextField> user = TextField::create();
    std::shared_ptr<TextField> password = TextField::create();
    std::shared_ptr<Button> signIn = Button::create();
    std::shared_ptr<Switch> remember = Switch::create();

    // The order of the addSubview calls sets sibling order in the dump: title, banner, form,
    // switch.
    LoginScreen() {
        title->accessibilityIdentifier = "title";
        title->font = Font::named("HelveticaNeue-Medium", 22.5).value();
        // Hidden, so a default dump leaves out both the banner and its child label. The second
        // test turns includeHidden on to see them.
        banner->isHidden = true;
        banner->addSubview(Label::create("Wrong password"));
        user->placeholder = "User name";
        // user has text, so its line shows the quoted text and no placeholder. password has only a
        // placeholder and is secure, which gives a different TextField line.
        user->text = "ana";
        password->placeholder = "Password";
        password->isSecureTextEntry = true;
        signIn->setTitle("Sign in");
        signIn->accessibilityIdentifier = "signIn";
        // Disabled, so the Button line ends with the word disabled.
        signIn->isEnabled = false;
        // This label matches no visible text, so the Switch line carries label=Remember me.
        // findView also finds the switch through it.
        remember->accessibilityLabel = "Remember me";
        remember->setOn(true);
        // Shows as alpha=0.5 on the Switch line; views at full alpha print no alpha part.
        remember->alpha = 0.5;
        form->addArrangedSubview(user);
        form->addArrangedSubview(password);
        form->addArrangedSubview(signIn);
        root->addSubview(title);
        root->addSubview(banner);
        root->addSubview(form);
        root->addSubview(remember);
    }
};

} // namespace

// The dump has seven lines: the root, the title, the stack with its three fields, and the switch.
// The hidden banner and its label give none.
TEST(ViewDumpTest, OneLinePerVisibleViewWithIdsTextsAndStates) {
    LoginScreen screen;
    std::vector<std::string> lines;
    // The second argument is the starting depth. With 1, the root line already starts with two
    // spaces and each level below adds two more.
    dumpViews(*screen.root, 1, lines);
    EXPECT_EQ(joined(lines), "  View\n"
                             "    Label id=title \"Welcome\" font=HelveticaNeue-Medium-22.5\n"
                             "    StackView\n"
                             "      TextField \"ana\" font=System-17\n"
                             "      TextField placeholder=\"Password\" secure font=System-17\n"
                             "      Button id=signIn \"Sign in\" font=System-15 disabled\n"
                             "    Switch label=Remember me on alpha=0.5\n");
}

// With includeHidden the banner appears with the word hidden and its label one level deeper. An
// alpha of 0 does not drop the form; it only prints alpha=0.
TEST(ViewDumpTest, HiddenViewsCanBeIncludedAndMarked) {
    LoginScreen screen;
    screen.form->alpha = 0;
    std::vector<std::string> lines;
    dumpViews(*screen.root, 0, lines, ViewDumpOptions{.includeHidden = true});
    // Nine lines: the seven visible ones plus the banner and its label.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], "  View hidden");
    EXPECT_EQ(lines[3], "    Label \"Wrong password\" font=System-17");
    // The form comes after the banner's label because the banner now takes two lines.
    EXPECT_EQ(lines[4], "  StackView alpha=0");

    lines.clear();
    // A hidden root is left out even though its subviews are not hidden themselves, so nothing is
    // written.
    screen.root->isHidden = true;
    dumpViews(*screen.root, 0, lines);
    EXPECT_TRUE(lines.empty()) << "a hidden root hides everything";
}

// Each case builds one view and checks dumpLine, which formats that view alone, with no indent and
// no children.
TEST(ViewDumpTest, LinesOfEachKindOfView) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<View>()> make;
        std::string line;
    };
    const Case cases[] = {
        {"label equal to its text adds no label part",
         [] {
             // An accessibilityLabel equal to the text is left out of the line. The switch's
             // differing label, by contrast, is printed.
             auto l = Label::create("Hi");
             l->accessibilityLabel = "Hi";
             return l;
         },
         "Label \"Hi\" font=System-17"},
        {"text with quotes and line breaks",
         [] { return Label::create("say \"hi\"\nback\\slash"); },
         "Label \"say \\\"hi\\\"\\nback\\\\slash\" font=System-17"},
        {"empty label", [] { return Label::create(); }, "Label font=System-17"},
        {"image view", [] { return ImageView::create(Image::systemNamed("gear")); }, "ImageView image=system:gear"},
        {"image button without title",
         [] {
             // A button with an image and no title prints image= instead of a quoted title, and
             // isSelected adds selected.
             auto b = Button::create();
             b->setImage(Image::systemNamed("xmark"));
             b->isSelected = true;
             return b;
         },
         "Button image=system:xmark selected"},
        {"scrolled scroll view",
         [] {
             auto s = ScrollView::create();
             // The offset prints as x,y through the same number formatting, so 0 and 120.25 carry
             // no trailing zeros.
             s->setContentOffset({0, 120.25});
             return s;
         },
         "ScrollView offset=0,120.25"},
        {"switch off", [] { return Switch::create(); }, "Switch off"},
        {"read-only text view",
         [] {
             auto t = TextView::create();
             t->text = "Terms";
             // Not editable adds readonly. A TextView's default font prints as System-12, while a
             // Label's prints as System-17.
             t->isEditable = false;
             return t;
         },
         "TextView \"Terms\" readonly font=System-12"},
        {"spinning indicator",
         [] {
             auto a = ActivityIndicatorView::create();
             a->startAnimating();
             return a;
         },
         "ActivityIndicatorView animating"},
        {"checked cell",
         [] {
             auto c = TableViewCell::create();
             c->accessoryType = TableViewCell::AccessoryType::checkmark;
             // A selected cell with a checkmark accessory prints both states, selected first.
             c->setSelected(true, false);
             return c;
         },
         "TableViewCell selected accessory=checkmark"},
        {"blur", [] { return VisualEffectView::create(); }, "VisualEffectView"},
    };
    // make() builds a fresh view for every case, so no state carries over. The case name goes into
    // the failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(dumpLine(*c.make()), c.line) << c.name;
    }
}

// dumpNumber keeps at most three decimals and drops trailing zeros. Whole values print with no
// fraction, and negative zero and values that round to zero both print as 0. For example, 1/3
// gives 0.333, -0.0001 gives 0, and 1e9 is written out in full rather than in exponent form.
TEST(ViewDumpTest, NumbersAreWrittenWithoutNoise) {
    const std::pair<double, const char*> cases[] = {
        {17, "17"}, {0.5, "0.5"}, {-3.25, "-3.25"}, {1.0 / 3, "0.333"}, {-0.0, "0"}, {-0.0001, "0"}, {1e9, "1000000000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(dumpNumber(value), text) << value;
}

// dumpURL replaces the values of the state, nonce and code%5Fchallenge query parameters with
// (random), empty values included. Names that only begin like these, such as statement, states or
// code%5Fchallenge%5Fmethod, keep their values, and so does a name with no equals sign. Only the
// query before the fragment is rewritten.
TEST(ViewDumpTest, URLsAreWrittenWithoutTheRandomValuesOfASignIn) {
    const struct {
        const char* name;
        const char* url;
        const char* dumped;
    } cases[] = {
        {"a login page's address, its names encoded",
         "https://community.example.test/vapi/oauth2/authorize?client%5Fid=app&code%5Fchallenge=eBQU7X05KD5W&"
         "code%5Fchallenge%5Fmethod=S256&state=FnyH3KT9bX4N",
         "https://community.example.test/vapi/oauth2/authorize?client%5Fid=app&code%5Fchallenge=(random)&"
         "code%5Fchallenge%5Fmethod=S256&state=(random)"},
        {"a nonce among other values", "https://a.example.test/p?nonce=1&x=2&state=",
         "https://a.example.test/p?nonce=(random)&x=2&state=(random)"},
        {"names that only start like them", "https://a.example.test/p?statement=1&states=2&state",
         "https://a.example.test/p?statement=1&states=2&state"},
        {"a fragment after the query", "https://a.example.test/p?state=1#state=2",
         "https://a.example.test/p?state=(random)#state=2"},
        {"a query only in the fragment", "https://a.example.test/p#x?state=1", "https://a.example.test/p#x?state=1"},
        {"no query", "https://a.example.test/s/guides", "https://a.example.test/s/guides"},
        {"an empty query", "https://a.example.test/p?", "https://a.example.test/p?"},
    };
    // SCOPED_TRACE labels every failure inside the loop with the case name. ASSERT_TRUE stops the
    // test before a URL that failed to parse is dereferenced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto url = platform::Url::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(dumpURL(*url), c.dumped);
    }
}

// findView searches visible views only. An accessibility identifier anywhere in the tree wins over
// a text match. Matching also covers the visible title, the accessibility label and the
// placeholder, and an empty query finds nothing.
TEST(ViewDumpTest, FindsVisibleViewsByIdentifierBeforeText) {
    LoginScreen screen;
    // A label whose text equals the button's identifier loses to the identifier.
    auto decoy = Label::create("signIn");
    // The decoy is added last, so it sits in front of the button. The test therefore shows that
    // the identifier match wins regardless of order.
    screen.root->addSubview(decoy);
    EXPECT_EQ(findView(screen.root, "signIn"), screen.signIn);
    EXPECT_EQ(findView(screen.root, "Sign in"), screen.signIn);
    EXPECT_EQ(findView(screen.root, "Remember me"), screen.remember) << "by accessibility label";
    EXPECT_EQ(findView(screen.root, "Password"), screen.password) << "by placeholder";
    // The banner is hidden, so its label cannot be found even though its text matches.
    EXPECT_EQ(findView(screen.root, "Wrong password"), nullptr) << "hidden views are not found";
    EXPECT_EQ(findView(screen.root, ""), nullptr);
    EXPECT_EQ(findView(screen.root, "nothing"), nullptr);

    // Of two views with the same text, the one in front.
    auto front = Label::create("Welcome");
    // Added after the title, so it is in front and wins the tie between two equal texts.
    screen.root->addSubview(front);
    EXPECT_EQ(findView(screen.root, "Welcome"), front);
}

// findTappable returns the matched view itself when nothing above it takes a tap; otherwise it
// returns an ancestor that does. Here that is the table cell for a row's text and the card with a
// tap recognizer for its label. findLongPressable works the same way with long-press recognizers.
TEST(ViewDumpTest, TappableIsTheMatchOrTheAncestorThatTakesTheTap) {
    auto root = View::create();
    auto table = TableView::create();
    root->addSubview(table);
    // A data source with two rows whose label text depends on the row, so each row can be found by
    // its own text.
    struct Rows : TableViewDataSource {
        int numberOfRows(TableView&, int) override { return 2; }
        std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath& ip) override {
            auto cell = TableViewCell::create();
            cell->textLabel()->text = ip.row == 0 ? "First" : "Second";
            return cell;
        }
    };
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    // Laid out before any search, so the table's cells are in the tree when it is searched.
    root->layoutIfNeeded();

    auto cardTitle = Label::create("Open card");
    auto card = View::create();
    card->addSubview(cardTitle);
    // The card has both a tap and a long-press recognizer, so both finders return the card for its
    // label.
    card->addGestureRecognizer(TapGestureRecognizer::create());
    card->addGestureRecognizer(LongPressGestureRecognizer::create());
    root->addSubview(card);
    auto plainText = Label::create("Just text");
    root->addSubview(plainText);

    auto target = findTappable(root, "Second");
    ASSERT_NE(target, nullptr);
    // IndexPath{0, 1} is section 0, row 1: the cell whose label reads Second.
    EXPECT_EQ(target, table->cellForRow({0, 1}));
    // simulateTap returns true when the view took the tap. Tapping the cell selects its row in the
    // table.
    EXPECT_TRUE(target->simulateTap());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));

    EXPECT_EQ(findTappable(root, "Open card"), card);
    EXPECT_EQ(findLongPressable(root, "Open card"), card);
    // The cell takes taps but has no long-press gesture, so findLongPressable falls back to the
    // matched label.
    EXPECT_EQ(findLongPressable(root, "First"), table->cellForRow({0, 0})->textLabel())
        << "without a long-press gesture, the match itself";
    EXPECT_EQ(findTappable(root, "Just text"), plainText) << "nothing takes the tap: the match itself";
    // No view takes the tap, so tapping the plain label reports false.
    EXPECT_FALSE(plainText->simulateTap());
}
