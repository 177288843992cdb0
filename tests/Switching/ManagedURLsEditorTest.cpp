/*
 * Tests ManagedURLsHostingController, the editor for the managed URL rules that the context holds
 * as a RuntimeManagedURLs: its four lists of URL patterns, the entry row that adds one, the row
 * menus that move or delete one, the default-behaviour menu, how the editor sits in the developer
 * menu's half sheet, and how the rules reach disk. The fixture gives the context empty runtime
 * rules and keeps the same object, so edits made in a test and by the editor show up on both
 * sides. Tests open the editor pushed over a plain screen and close it by popping back;
 * storedRules reads the file written by the store, decrypts it and parses it, so it can be
 * compared with rules->encode().
 */
#include "VellicorApp/Switching/ManagedURLsHostingController.hpp"

#include "VellicorApp/Community/ConfigFileCache.hpp"
#include "VellicorApp/Community/ManagedURLsPersistentStore.hpp"
#include "VellicorApp/Core/DataEncryption.hpp"
#include "VellicorApp/Core/Localization.hpp"
#include "VellicorApp/Interface/InterfaceResources.hpp"
#include "VellicorApp/Interface/MenuActions/MenuActionsHalfSheetViewController.hpp"
#include "VellicorApp/Interface/MenuActions/MenuActionsStoryboard.hpp"
#include "tests/Shell/AppTestSupport.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/UI/AlertController.hpp"
#include "Platform/UI/Presenting.hpp"
#include "Platform/SDKs/Veltrane/KeyGenerator.hpp"
#include "Platform/UI/NavigationController.hpp"
#include "Platform/UI/Storyboard.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

using namespace vellicor;
using platform::ui::NavigationController;
using platform::ui::ViewController;
using Strings = std::vector<std::string>;

namespace {

// An empty controller that serves as the navigation stack's root beneath the editor.
class Screen : public ViewController {};

/// Rules whose default behaviour is a key string none of the four (a
/// normalising rule set never holds one; a stored file of another version might).
class OddDefaultRules : public RuntimeManagedURLs {
public:
    using RuntimeManagedURLs::RuntimeManagedURLs;
    // The string is static so the returned reference outlives the call; its value is not one of
    // the four behaviour keys the editor maps to list titles.
    const std::string& defaultBehavior() const override {
        static const std::string odd = "Sideways";
        return odd;
    }
};

class ManagedURLsEditorTest : public apptest::AppTest {
protected:
    void SetUp() override {
        apptest::AppTest::SetUp();
        // The context is built from the sample resources, and its rules are set to the fixture's
        // own empty RuntimeManagedURLs so both point to one object.
        context = apptest::installContext(apptest::sampleResources());
        rules = RuntimeManagedURLs::empty();
        context->setManagedURLs(rules);
        window = platform::ui::Window::create();
        // A visible key window is needed so that controllers set as its root get shown and pumped.
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Clears a simulated key failure even when a test stops at a failed assertion before
        // clearing it itself.
        platform::veltrane::KeyGenerator::setSimulatedFailure(false);
        // showMenu registers the editor factory with the storyboards; resetting the registry keeps
        // that from reaching later tests.
        platform::ui::Storyboard::resetRegistry();
        apptest::AppTest::TearDown();
    }

    /// The editor pushed onto a navigation stack over a plain screen.
    std::shared_ptr<ManagedURLsHostingController> openInNavigation() {
        navigation = NavigationController::create(platform::ui::makeController<Screen>());
        window->setRootViewController(navigation);
        // Pumps once so the root screen is shown before the editor is pushed on top of it.
        testsupport::pump();
        auto editor = ManagedURLsHostingController::makeStoryboardContent();
        // The push is unanimated, so a single pump leaves the editor on top with its nodes built.
        navigation->push(editor, false);
        testsupport::pump();
        return editor;
    }
    void close() {
        // Pops back to the root screen; closing the editor is what makes it write the rules to
        // disk.
        navigation->popTo(navigation->viewControllers().front(), false);
        testsupport::pump();
    }

    /// The developer menu's half sheet as the window's root, its list on top.
    struct Menu {
        std::shared_ptr<MenuActionsHalfSheetViewController> sheet;
        std::shared_ptr<MenuActionsListViewController> list;
        std::shared_ptr<NavigationController> navigation;
    };
    Menu showMenu() {
        // Registers the factory that the storyboard uses to build the editor when the list's segue
        // runs.
        registerInterfaceResources([] { return ManagedURLsHostingController::makeStoryboardContent(); });
        Menu menu;
        menu.sheet = MenuActionsStoryboard::instantiateHalfSheetViewController();
        window->setRootViewController(menu.sheet);
        testsupport::pump();
        menu.list = menu.sheet->menuActionsListViewController();
        // The navigation stays null when the sheet has no list; callers assert on it before use.
        menu.navigation = menu.list ? menu.list->navigationController() : nullptr;
        return menu;
    }
    /// Opens the editor from the menu's list, as its row does.
    static void openFromList(const Menu& menu) {
        menu.list->performSegue(MenuActionsStoryboard::kManagedURLsSegue);
        testsupport::pump();
        // Advances one second so the animated push finishes.
        testsupport::advance(1);
    }

    /// The title of the alert on top of the window, if one is shown.
    std::optional<std::string> alertTitle() const {
        // Looks at the top-most controller reached from the window's root; when it is not an alert
        // the result is nullopt.
        const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(
            platform::ui::topMostControllerFromRoot(window->rootViewController()));
        if (!alert) return std::nullopt;
        return alert->title;
    }
    /// OK on the alert on top.
    void dismissAlert() {
        const auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(
            platform::ui::topMostControllerFromRoot(window->rootViewController()));
        ASSERT_TRUE(alert);
        // Taps the button by its localized OK label, then pumps and advances so the dismissal
        // finishes.
        ASSERT_TRUE(alert->simulateTapAction(localized("LABEL_OK")));
        testsupport::pump();
        testsupport::advance(1);
    }

    static platform::Url storedFile() {
        // The rules file is the "ManagedURLsConfigModel" data path in the "URLManagement" cache on
        // the default file manager, the same location the store writes to.
        return ConfigFileCache(platform::FileManager::defaultManager(), "URLManagement")
            .dataPath("ManagedURLsConfigModel");
    }
    static std::optional<platform::Json> storedRules() {
        const auto bytes = platform::readFile(storedFile().filePath());
        // A missing file or bytes that do not decrypt both give nullopt, which callers assert
        // against.
        if (!bytes) return std::nullopt;
        const auto plain = decrypted(*bytes);
        if (!plain) return std::nullopt;
        return platform::Json::parse(plain->begin(), plain->end());
    }

    std::shared_ptr<Context> context;
    std::shared_ptr<RuntimeManagedURLs> rules;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<NavigationController> navigation;
};

// Checks that the rules are written only when the editor closes, encrypted, and written again on
// every close even when nothing was edited.
TEST_F(ManagedURLsEditorTest, ClosingWritesTheRulesEncryptedEvenWithoutEdits) {
    // Finding the path makes the folder: take it away to see the close make it.
    const auto folder = storedFile().filePath().parent_path();
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(std::filesystem::exists(folder));
    rules->setWithinApp({"/topic"});
    auto editor = openInNavigation();
    EXPECT_EQ(editor->customTitle.lock()->text, localized("URL_MANAGEMENT"));
    EXPECT_FALSE(editor->slideIndicationTopBar.lock()->isHidden);
    // The editor is on screen, so the file must not exist yet.
    EXPECT_FALSE(std::filesystem::exists(storedFile().filePath())) << "nothing is written while the editor is shown";
    close();

    // The first close makes the folder; the bytes are not plain JSON.
    const auto bytes = platform::readFile(storedFile().filePath());
    ASSERT_TRUE(bytes);
    // The pattern cannot be found in the raw bytes, which shows they were encrypted; once
    // decrypted they equal the rules' own encoding.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find("/topic"), std::string::npos);
    ASSERT_TRUE(storedRules());
    EXPECT_EQ(*storedRules(), rules->encode());

    // Closing again with no edit rewrites the same rules.
    std::filesystem::remove(storedFile().filePath());
    openInNavigation();
    close();
    ASSERT_TRUE(storedRules());
    // Reads the file back through ManagedURLsPersistentStore, the reader the app uses, and not
    // just through the test's own decryption.
    EXPECT_EQ(ManagedURLsPersistentStore().managedURLs()->withinApp(), Strings{"/topic"});
}

// A failed key generation makes the encryption fail: the file keeps the earlier bytes and the
// store logs an error instead of writing.
TEST_F(ManagedURLsEditorTest, AFailedEncryptionLogsAndKeepsTheOldFile) {
    rules->setExternalBrowser({"https://old.example"});
    openInNavigation();
    close();
    const auto before = platform::readFile(storedFile().filePath());
    ASSERT_TRUE(before);

    rules->setExternalBrowser({"https://new.example"});
    // The failure is switched on after the first close wrote the old rules, so only the second
    // close's write is affected.
    platform::veltrane::KeyGenerator::setSimulatedFailure(true);
    openInNavigation();
    close();
    platform::veltrane::KeyGenerator::setSimulatedFailure(false);

    EXPECT_EQ(platform::readFile(storedFile().filePath()), before);
    EXPECT_EQ(apptest::appLogTexts("ERROR").back(),
              "ManagedURLsPersistentStore: Failed to persist Managed URLs configuration.");
}

// Replaces the rules with bundle rules while the editor is open: closing writes no file, and
// storing with no rules in the context writes nothing and logs no error either.
TEST_F(ManagedURLsEditorTest, RulesThatAreNotEditableWriteNothing) {
    openInNavigation();
    const auto fixed = std::make_shared<BundleManagedURLs>(Strings{"https://a.example"}, Strings{}, Strings{},
                                                           Strings{}, "WithinApp");
    context->setManagedURLs(fixed);
    close();
    EXPECT_FALSE(std::filesystem::exists(storedFile().filePath()));

    context->setManagedURLs(nullptr);
    ManagedURLsHostingController::storeManagedURLs();
    EXPECT_FALSE(std::filesystem::exists(storedFile().filePath()));
    EXPECT_TRUE(apptest::appLogTexts("ERROR").empty());
}

// Building the editor needs runtime rules: with bundle rules or none at all, the process stops
// with the quoted message.
TEST_F(ManagedURLsEditorTest, OpeningWithoutEditableRulesStops) {
    const auto fixed = std::make_shared<BundleManagedURLs>(Strings{}, Strings{}, Strings{}, Strings{}, "WithinApp");
    context->setManagedURLs(fixed);
    EXPECT_DEATH(ManagedURLsHostingController::makeStoryboardContent(),
                 "ManagedURL must be a RuntimeManagedURLs class object");
    context->setManagedURLs(nullptr);
    EXPECT_DEATH(ManagedURLsHostingController::makeStoryboardContent(),
                 "ManagedURL must be a RuntimeManagedURLs class object");
}

// The sheet's drag is turned off while the editor is on top of the menu list and back on after
// popping to the list; opening the editor anywhere else leaves a flag set by hand as it is.
TEST_F(ManagedURLsEditorTest, TheHalfSheetStopsDraggingOnlyWhileTheEditorIsShown) {
    const auto menu = showMenu();
    ASSERT_TRUE(menu.navigation);
    const auto& sheet = menu.sheet;
    EXPECT_FALSE(sheet->isDragDisabled);

    openFromList(menu);
    // Checks by type name that the segue pushed the editor and not some other screen.
    ASSERT_EQ(menu.navigation->topViewController()->typeName(), "ManagedURLsHostingController");
    EXPECT_TRUE(sheet->isDragDisabled);

    menu.navigation->popTo(menu.list, false);
    testsupport::pump();
    EXPECT_FALSE(sheet->isDragDisabled);

    // Anywhere else the flag is not touched.
    sheet->isDragDisabled = true;
    // The editor is pushed in the fixture's own navigation, which has no connection to the sheet.
    openInNavigation();
    close();
    EXPECT_TRUE(sheet->isDragDisabled);
}

TEST_F(ManagedURLsEditorTest, OverTheMenuListTheEditorShowsItsBarAndGoesBack) {
    // The list hides its empty bar; the editor above it has a back item, so
    // its bar shows, and Back returns to the list, which hides it again.
    const auto menu = showMenu();
    ASSERT_TRUE(menu.navigation);
    EXPECT_TRUE(menu.navigation->isNavigationBarHidden());

    openFromList(menu);
    ASSERT_EQ(menu.navigation->topViewController()->typeName(), "ManagedURLsHostingController");
    EXPECT_FALSE(menu.navigation->isNavigationBarHidden()) << "the editor's Back cannot be reached";

    // Returns true only when a back item was there to tap.
    EXPECT_TRUE(menu.navigation->simulateBackTap());
    testsupport::pump();
    testsupport::advance(1);
    EXPECT_EQ(menu.navigation->topViewController(), menu.list);
    EXPECT_TRUE(menu.navigation->isNavigationBarHidden());
}

// Checks the order of the section headers, one row per pattern with repeats kept, and a re-render
// after the rules change.
TEST_F(ManagedURLsEditorTest, SectionsShowTheirHeadersInTheEditorOrder) {
    rules->setInAppBrowser({"https://b.example"});
    // The same pattern appears twice, so the list needs a second, separate row for it.
    rules->setExternalBrowser({"https://e.example", "https://e.example"});
    auto editor = openInNavigation();

    const auto dump = editor->dumpNodes();
    // Title and subtitle keys of the four lists, in the editor's order; the
    // cookie browser's subtitle key names BROWSER twice.
    const char* keys[] = {"OPEN_IN_AN_APP_BROWSER",
                          "OPEN_IN_AN_APP_BROWSER_SUBTITLE",
                          "OPEN_IN_APP",
                          "OPEN_IN_APP_SUBTITLE",
                          "OPEN_IN_AN_EXTERNAL_BROWSER",
                          "OPEN_IN_AN_EXTERNAL_BROWSER_SUBTITLE",
                          "OPEN_IN_AN_APP_COOKIE_BROWSER",
                          "OPEN_IN_AN_APP_COOKIE_BROWSER_BROWSER_SUBTITLE"};
    // Each search starts where the last key was found, so finding all eight proves they appear in
    // this order in the dump.
    std::size_t at = 0;
    for (const auto* key : keys) {
        const auto found = dump.find("\"" + localized(key) + "\"", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    // One row per pattern, a doubled pattern included; none for empty lists.
    const auto& root = editor->rootNode();
    // Row ids are "managedURLs.menu.<list>.<pattern>"; list 3 holds the in-app browser patterns, 4
    // the external ones and 1 the within-app ones, and a repeated pattern gets a "#2" suffix.
    EXPECT_TRUE(platform::ui::findNode(root, "managedURLs.menu.3.https://b.example"));
    EXPECT_TRUE(platform::ui::findNode(root, "managedURLs.menu.4.https://e.example"));
    EXPECT_TRUE(platform::ui::findNode(root, "managedURLs.menu.4.https://e.example#2"));
    EXPECT_EQ(platform::ui::findNode(root, "managedURLs.menu.1.https://b.example"), nullptr);
    std::size_t rows = 0;
    // Counts the row ids in the dump: one for the in-app browser pattern and two for the repeated
    // external one make three.
    for (auto pos = dump.find("id=managedURLs.menu."); pos != std::string::npos;
         pos = dump.find("id=managedURLs.menu.", pos + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 3u);

    // A change of the rules re-renders the list.
    rules->setWithinApp({"/w"});
    testsupport::pump();
    EXPECT_TRUE(editor->findNode("managedURLs.menu.1./w"));
}

// Walks every section that has both a header and a footer and checks its layout; the header titles
// must come out in the editor's order.
TEST_F(ManagedURLsEditorTest, SectionHeadersAndFootersTakeTheWholeRowLeadingAligned) {
    auto editor = openInNavigation();
    using platform::ui::HorizontalAlignment;
    using platform::ui::kUnbounded;
    using platform::ui::Node;
    // True when the node stretches without limit in both width and height and aligns to the
    // leading edge.
    const auto unboundedLeading = [](const Node& node) {
        return node.flexibleFrame && node.flexibleFrame->maxWidth == kUnbounded &&
               node.flexibleFrame->maxHeight == kUnbounded && node.flexibleFrame->alignment == HorizontalAlignment::leading;
    };
    std::vector<const Node*> sections;
    // Collects the sections depth first, in tree order, so the titles gathered below follow the
    // editor's order.
    const std::function<void(const Node&)> collect = [&](const Node& node) {
        if (node.kind == Node::Kind::section) sections.push_back(&node);
        for (const auto& child : node.children) collect(child);
    };
    collect(editor->rootNode());
    /// The texts of a node's tree, depth first.
    const std::function<void(const Node&, std::vector<const Node*>&)> texts = [&](const Node& node,
                                                                                  std::vector<const Node*>& out) {
        if (node.kind == Node::Kind::text) out.push_back(&node);
        for (const auto& child : node.children) texts(child, out);
    };
    std::vector<std::string> titles;
    for (const auto* section : sections) {
        // Sections missing a header or a footer are not what this test checks, so they are
        // skipped.
        if (section->footer.empty() || section->header.empty()) continue;
        // The footer: an empty column that paints the whole area below the rows.
        const auto& footer = section->footer.front();
        EXPECT_EQ(footer.kind, Node::Kind::vstack);
        EXPECT_TRUE(footer.children.empty());
        EXPECT_EQ(footer.horizontalAlignment, HorizontalAlignment::center);
        EXPECT_TRUE(unboundedLeading(footer));

        std::vector<const Node*> header;
        texts(section->header.front(), header);
        // The header must contain exactly two texts, title first and subtitle second.
        ASSERT_EQ(header.size(), 2u);
        const auto& title = *header[0];
        const auto& subtitle = *header[1];
        SCOPED_TRACE(title.textContent);
        titles.push_back(title.textContent);
        EXPECT_TRUE(unboundedLeading(title));
        EXPECT_TRUE(unboundedLeading(subtitle));
        EXPECT_FALSE(title.fixedHeight);
        // A long explanation wraps, and the header grows to show it all.
        EXPECT_TRUE(subtitle.fixedHeight);
        EXPECT_FALSE(subtitle.fixedWidth);
    }
    // Four titles means all four list sections have both a header and a footer.
    EXPECT_EQ(titles, (Strings{localizedTitle(ManagedURLType::internalBrowser), localizedTitle(ManagedURLType::internalWebApp),
                               localizedTitle(ManagedURLType::externalBrowser),
                               localizedTitle(ManagedURLType::internalCookieBrowser)}));
}

// The entry row -------------------------------------------------------------------------

TEST_F(ManagedURLsEditorTest, TheEntryRowChecksFullListFirstThenTextThenDuplicates) {
    // Twenty entries fill a list: one more add into it is refused.
    const auto full = [] {
        Strings list;
        for (int i = 0; i < 20; ++i) list.push_back("/full" + std::to_string(i));
        return list;
    }();
    struct Case {
        const char* name;
        Strings inAppBrowser; // the rules' in-app browser list before the add
        std::string typed;
        ManagedURLType type;
        std::optional<std::string> errorKey; // none: accepted
    };
    // The cases show the order of the checks: a full target list wins even over empty or invalid
    // text, then the text must be a URL, then an exact, case-sensitive duplicate in the target
    // list is refused; the same text in another list, or a target that is not full while another
    // list is full, is accepted.
    const Case cases[] = {
        {"full list, even for invalid text", full, "not a url", ManagedURLType::internalBrowser, "REACHED_MAX_LIMIT"},
        {"full list, empty text", full, "", ManagedURLType::internalBrowser, "REACHED_MAX_LIMIT"},
        {"empty text", {}, "", ManagedURLType::internalBrowser, "INVALID_URL"},
        {"not a url", {}, "shop example", ManagedURLType::internalBrowser, "INVALID_URL"},
        {"exact duplicate", {"https://a.example/x"}, "https://a.example/x", ManagedURLType::internalBrowser,
         "URL_ALREADY_EXIST"},
        {"letter case counts as new", {"https://a.example/x"}, "https://A.example/x", ManagedURLType::internalBrowser,
         std::nullopt},
        {"trailing slash counts as new", {"https://a.example/x"}, "https://a.example/x/",
         ManagedURLType::internalBrowser, std::nullopt},
        {"same url in another list", {"https://a.example/x"}, "https://a.example/x", ManagedURLType::externalBrowser,
         std::nullopt},
        {"another list full does not matter", full, "/p", ManagedURLType::internalWebApp, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rules->setInAppBrowser(c.inAppBrowser);
        rules->setExternalBrowser({});
        rules->setWithinApp({});
        auto editor = openInNavigation();
        // For empty text the field is left untouched, so the add runs on an empty field.
        if (!c.typed.empty()) {
            ASSERT_TRUE(editor->type("managedURLs.entry", c.typed));
        }
        // Choosing a list in the add menu is what performs the add into that list.
        ASSERT_TRUE(editor->chooseMenuItem("managedURLs.add", localizedTitle(c.type)));
        testsupport::pump();

        const auto list = *rules->urls(c.type);
        const auto* field = editor->findNode("managedURLs.entry");
        ASSERT_TRUE(field);
        const auto* message = editor->findNode("managedURLs.error");
        if (c.errorKey) {
            ASSERT_TRUE(message);
            EXPECT_EQ(message->displayedText(), localized(*c.errorKey));
            EXPECT_EQ(field->textBinding->get(), c.typed) << "the text stays for correcting";
            // Only the duplicate case leaves one copy of the typed text in the target list; every
            // other refusal leaves none.
            EXPECT_EQ(std::count(list.begin(), list.end(), c.typed), c.type == ManagedURLType::internalBrowser &&
                                                                             c.errorKey == std::string("URL_ALREADY_EXIST")
                                                                         ? 1
                                                                         : 0);
            // A refusal leaves the plus icon; an accepted add switches it to the checkmark.
            EXPECT_EQ(editor->findNode("managedURLs.add")->labelNodes.front().textContent, "plus.circle");
        } else {
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(list.back(), c.typed);
            EXPECT_EQ(field->textBinding->get(), "");
            EXPECT_EQ(editor->findNode("managedURLs.add")->labelNodes.front().textContent, "checkmark.circle");
        }
        close();
    }
}

TEST_F(ManagedURLsEditorTest, AnAcceptedAddClearsTheErrorAndShowsTheCheckmarkForTwoSeconds) {
    auto editor = openInNavigation();
    const auto icon = [&] { return editor->findNode("managedURLs.add")->labelNodes.front().textContent; };

    // Adding from an empty field shows the error message and a red border on the field.
    ASSERT_TRUE(editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
    testsupport::pump();
    ASSERT_TRUE(editor->findNode("managedURLs.error"));
    EXPECT_NE(editor->dumpNodes().find("border=" + platform::ui::Color::systemRed().hexString()), std::string::npos);

    ASSERT_TRUE(editor->type("managedURLs.entry", "https://one.example"));
    ASSERT_TRUE(editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
    testsupport::pump();
    // The accepted add removes both the message and the red border.
    EXPECT_EQ(editor->findNode("managedURLs.error"), nullptr);
    EXPECT_EQ(editor->dumpNodes().find("border=" + platform::ui::Color::systemRed().hexString()), std::string::npos);
    EXPECT_EQ(icon(), "checkmark.circle");

    // A second add one second later: the first add's end still comes at 2.0 s.
    testsupport::advance(1);
    ASSERT_TRUE(editor->type("managedURLs.entry", "https://two.example"));
    ASSERT_TRUE(editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
    testsupport::pump();
    // The first add came at 0 s and the second at 1.0 s; at 1.9 s the checkmark still shows and at
    // 2.1 s it is gone, so the second add did not extend the two seconds.
    testsupport::advance(0.9);
    testsupport::pump();
    EXPECT_EQ(icon(), "checkmark.circle");
    testsupport::advance(0.2);
    testsupport::pump();
    EXPECT_EQ(icon(), "plus.circle");
    EXPECT_EQ(rules->externalBrowser(), (Strings{"https://one.example", "https://two.example"}));
}

// The add menu offers the four lists, section by section, in the same order as the section
// headers.
TEST_F(ManagedURLsEditorTest, TheAddMenuListsTheFourListsInTheEditorOrder) {
    auto editor = openInNavigation();
    const auto* menu = editor->findNode("managedURLs.add");
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (const auto& section : menu->children) {
        for (const auto& entry : section.children) titles.push_back(entry.displayedText());
    }
    EXPECT_EQ(titles, (Strings{localizedTitle(ManagedURLType::internalBrowser),
                               localizedTitle(ManagedURLType::internalWebApp),
                               localizedTitle(ManagedURLType::externalBrowser),
                               localizedTitle(ManagedURLType::internalCookieBrowser)}));
}

// Row menus -----------------------------------------------------------------------------------

TEST_F(ManagedURLsEditorTest, MovesAndDeletes) {
    // filled(n) gives /t0 up to /t(n-1), n patterns in all.
    const auto filled = [](int count) {
        Strings list;
        for (int i = 0; i < count; ++i) list.push_back("/t" + std::to_string(i));
        return list;
    };
    struct Case {
        const char* name;
        Strings webApp;   // the source list (within the app)
        Strings external; // the target list
        std::string entry;
        bool alert;
        Strings webAppAfter;
        Strings externalAfter;
    };
    auto nineteen = filled(19);
    auto nineteenPlus = nineteen;
    // Nineteen patterns plus the moved /m makes twenty, the most a list can hold.
    nineteenPlus.push_back("/m");
    const auto delete_ = localized("DELETE_URL_HANDLING");
    const auto move = localizedTitle(ManagedURLType::externalBrowser);
    // The cases show a move into a list with nineteen patterns going through, one into a full list
    // or a list that already has the pattern being refused with an alert, and a delete removing
    // only the first of two equal patterns.
    const Case cases[] = {
        {"19 in the target takes the move", {"/m"}, nineteen, move, false, {}, nineteenPlus},
        {"20 in the target refuses it", {"/m"}, filled(20), move, true, {"/m"}, filled(20)},
        {"the target holds the pattern", {"/m"}, {"/m"}, move, true, {"/m"}, {"/m"}},
        {"delete removes the first equal pattern", {"/m", "/x", "/m"}, {"/m"}, delete_, false, {"/x", "/m"}, {"/m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rules->setWithinApp(c.webApp);
        rules->setExternalBrowser(c.external);
        // The in-app browser list also holds /m, to show that a move or delete touches only the
        // source and the target.
        rules->setInAppBrowser({"/m"});
        auto editor = openInNavigation();
        // The menu of the /m row in the within-app list, list 1.
        const std::string menu = "managedURLs.menu.1./m";
        ASSERT_TRUE(editor->chooseMenuItem(menu, c.entry));
        testsupport::pump();
        EXPECT_EQ(rules->withinApp(), c.webAppAfter);
        EXPECT_EQ(rules->externalBrowser(), c.externalAfter);
        EXPECT_EQ(rules->inAppBrowser(), Strings{"/m"}) << "other lists are untouched";
        const auto* shown = editor->findNode(menu);
        if (c.alert) {
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->presentations.size(), 1u);
            // A full target gets the same alert title as a target that already holds the pattern.
            EXPECT_EQ(shown->presentations.front().title, localized("URL_ALREADY_EXIST_IN_SECTION"));
            EXPECT_TRUE(shown->presentations.front().isPresented.get());
        }
        close();
    }
}

// A row's menu has two sections: the four lists to move to, with the row's own list disabled, and
// a destructive delete; choosing the disabled entry fails and changes nothing.
TEST_F(ManagedURLsEditorTest, TheRowsOwnListIsDisabledInItsMenu) {
    rules->setExternalBrowser({"/m"});
    auto editor = openInNavigation();
    const auto* menu = editor->findNode("managedURLs.menu.4./m");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->children.size(), 2u);
    std::vector<std::pair<std::string, bool>> entries;
    for (const auto& entry : menu->children.front().children) entries.emplace_back(entry.displayedText(), entry.isDisabled);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{
                           {localizedTitle(ManagedURLType::internalBrowser), false},
                           {localizedTitle(ManagedURLType::internalWebApp), false},
                           {localizedTitle(ManagedURLType::externalBrowser), true},
                           {localizedTitle(ManagedURLType::internalCookieBrowser), false}}));
    const auto& remove = menu->children.back().children.front();
    EXPECT_EQ(remove.buttonRole, platform::ui::ButtonRole::destructive);
    EXPECT_FALSE(editor->chooseMenuItem("managedURLs.menu.4./m", localizedTitle(ManagedURLType::externalBrowser)));
    EXPECT_EQ(rules->externalBrowser(), Strings{"/m"});
}

// The default row -------------------------------------------------------------------------------

TEST_F(ManagedURLsEditorTest, TheDefaultRowShowsAndStoresTheChosenBehaviour) {
    struct Case {
        const char* name;
        std::string stored;
        std::string shown;
    };
    // Each stored behaviour key is shown as the title of the list it matches.
    const Case initial[] = {
        {"within the app", "WithinApp", localizedTitle(ManagedURLType::internalWebApp)},
        {"cookie browser", "InAppSharedCookieBrowser", localizedTitle(ManagedURLType::internalCookieBrowser)},
        {"in-app browser", "InAppBrowser", localizedTitle(ManagedURLType::internalBrowser)},
        {"external browser", "ExternalBrowser", localizedTitle(ManagedURLType::externalBrowser)},
    };
    for (const auto& c : initial) {
        SCOPED_TRACE(c.name);
        rules->setDefaultBehavior(c.stored);
        auto editor = openInNavigation();
        EXPECT_EQ(editor->findNode("managedURLs.default.value")->displayedText(), c.shown);
        close();
    }

    struct Choice {
        ManagedURLType type;
        std::string stored;
    };
    // The cookie browser comes twice in a row, so choosing the value already shown must keep it.
    const Choice choices[] = {{ManagedURLType::internalCookieBrowser, "InAppSharedCookieBrowser"},
                              {ManagedURLType::internalCookieBrowser, "InAppSharedCookieBrowser"},
                              {ManagedURLType::externalBrowser, "ExternalBrowser"},
                              {ManagedURLType::internalWebApp, "WithinApp"},
                              {ManagedURLType::internalBrowser, "InAppBrowser"}};
    auto editor = openInNavigation();
    for (const auto& choice : choices) {
        ASSERT_TRUE(editor->chooseMenuItem("managedURLs.default", localizedTitle(choice.type)));
        testsupport::pump();
        EXPECT_EQ(rules->defaultBehavior(), choice.stored);
        EXPECT_EQ(editor->findNode("managedURLs.default.value")->displayedText(), localizedTitle(choice.type));
    }
    // Picks the cookie browser as the last choice before closing, so the file must hold its key
    // under DefaultBehavior.
    ASSERT_TRUE(editor->chooseMenuItem("managedURLs.default",
                                       localizedTitle(ManagedURLType::internalCookieBrowser)));
    close();
    EXPECT_EQ((*storedRules())["DefaultBehavior"], "InAppSharedCookieBrowser");
}

// A default that matches none of the four keys is shown as "UNKNOWN", and the menu still offers
// exactly the four real behaviours.
TEST_F(ManagedURLsEditorTest, AnUnknownDefaultShowsUnknownAndTheMenuNeverOffersIt) {
    auto odd = std::make_shared<OddDefaultRules>(Strings{}, Strings{}, Strings{}, Strings{}, "InAppBrowser");
    context->setManagedURLs(odd);
    auto editor = openInNavigation();
    EXPECT_EQ(editor->findNode("managedURLs.default.value")->displayedText(), "UNKNOWN");
    const auto* menu = editor->findNode("managedURLs.default");
    ASSERT_TRUE(menu);
    std::size_t entries = 0;
    for (const auto& section : menu->children) {
        for (const auto& entry : section.children) {
            EXPECT_NE(entry.displayedText(), "UNKNOWN");
            ++entries;
        }
    }
    EXPECT_EQ(entries, 4u);
}

// The disk refuses the rules ---------------------------------------------------------------

// On a full or read-only disk an added URL used to be listed, and followed by
// links, while the rules were only logged as not stored when the editor
// closed: at the next launch the URL was gone and nobody had been told. Each
// edit is now stored before it shows: on a disk that refuses it the editor
// says the rules cannot be kept on this device, shows and routes nothing
// new, and the typed text stays for another try, which goes through once the
// disk takes writes again.
TEST_F(ManagedURLsEditorTest, AnEditTheDiskCannotKeepIsNotShownAndTheEditorSaysSo) {
    using platform::FileManager;
    constexpr const char* kNotKept =
        "These URL rules cannot be kept on this device: its storage is full or cannot be written.";
    const std::string offers = "https://outside.example.test/offers";
    const auto moveTo = [](ManagedURLType type) { return localizedTitle(type); };
    struct Case {
        const char* name;
        FileManager::DiskCondition condition;
        /// The edit, in the editor opened over the stored rules below.
        std::function<void(ManagedURLsHostingController&)> edit;
    };
    // Covers an add on a full disk and on a read-only disk, a move, a delete and a change of the
    // default; each is refused and must leave rules, rows and file unchanged.
    const Case cases[] = {
        {"an added URL, full disk", FileManager::DiskCondition::full,
         [&](ManagedURLsHostingController& editor) {
             ASSERT_TRUE(editor.type("managedURLs.entry", offers));
             ASSERT_TRUE(editor.chooseMenuItem("managedURLs.add", moveTo(ManagedURLType::externalBrowser)));
         }},
        {"an added URL, read-only disk", FileManager::DiskCondition::readOnly,
         [&](ManagedURLsHostingController& editor) {
             ASSERT_TRUE(editor.type("managedURLs.entry", offers));
             ASSERT_TRUE(editor.chooseMenuItem("managedURLs.add", moveTo(ManagedURLType::externalBrowser)));
         }},
        {"a move", FileManager::DiskCondition::full,
         [&](ManagedURLsHostingController& editor) {
             ASSERT_TRUE(editor.chooseMenuItem("managedURLs.menu.1./kept", moveTo(ManagedURLType::externalBrowser)));
         }},
        {"a deletion", FileManager::DiskCondition::full,
         [&](ManagedURLsHostingController& editor) {
             ASSERT_TRUE(editor.chooseMenuItem("managedURLs.menu.1./kept", localized("DELETE_URL_HANDLING")));
         }},
        {"the default behaviour", FileManager::DiskCondition::readOnly,
         [&](ManagedURLsHostingController& editor) {
             ASSERT_TRUE(editor.chooseMenuItem("managedURLs.default", moveTo(ManagedURLType::externalBrowser)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file, so the open and close just below write its baseline, and
        // that baseline is kept for comparison.
        testsupport::freshSandbox();
        rules->setExternalBrowser({});
        rules->setWithinApp({"/kept"});
        rules->setDefaultBehavior("WithinApp");
        auto editor = openInNavigation();
        close();
        const auto before = platform::readFile(storedFile().filePath());
        ASSERT_TRUE(before);
        editor = openInNavigation();

        // The disk condition is set after the editor has opened and covers the sandbox root, so
        // only the edit's own write is refused.
        FileManager::defaultManager().setDiskCondition(c.condition, testsupport::sandboxRoot());
        c.edit(*editor);
        testsupport::pump();
        // Pumps and advances so the alert has time to appear.
        testsupport::advance(1);

        EXPECT_EQ(alertTitle(), std::optional<std::string>(kNotKept));
        // Nothing is shown, or followed by links, that the device did not keep.
        EXPECT_EQ(rules->externalBrowser(), Strings{});
        EXPECT_EQ(rules->withinApp(), Strings{"/kept"});
        EXPECT_EQ(rules->defaultBehavior(), "WithinApp");
        EXPECT_EQ(editor->findNode("managedURLs.menu.4." + offers), nullptr);
        // The moved pattern must appear in neither list 4 nor anywhere else except its row in list
        // 1.
        EXPECT_EQ(editor->findNode("managedURLs.menu.4./kept"), nullptr);
        EXPECT_TRUE(editor->findNode("managedURLs.menu.1./kept"));
        EXPECT_EQ(editor->findNode("managedURLs.default.value")->displayedText(),
                  localizedTitle(ManagedURLType::internalWebApp));
        // No checkmark appears, since the add was not accepted.
        EXPECT_EQ(editor->findNode("managedURLs.add")->labelNodes.front().textContent, "plus.circle");
        dismissAlert();
        EXPECT_EQ(alertTitle(), std::nullopt) << "said once";

        // Closing the editor keeps what the device kept; the next launch reads it.
        close();
        // The close leaves the baseline file as it was, and the store reads back rules equal to
        // what the editor holds in memory.
        EXPECT_EQ(platform::readFile(storedFile().filePath()), before);
        const auto stored = ManagedURLsPersistentStore().managedURLs();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->encode(), rules->encode());
        // Makes the disk writable again so the next case can write its baseline.
        FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
    }
}

// The typed URL stays after a refused add, and the same add goes through
// once the disk takes writes again: listed, routed and stored.
TEST_F(ManagedURLsEditorTest, AnAddTheDiskRefusedGoesThroughOnceTheDiskHasRoom) {
    using platform::FileManager;
    const std::string offers = "https://outside.example.test/offers";
    auto editor = openInNavigation();
    FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::full, testsupport::sandboxRoot());
    ASSERT_TRUE(editor->type("managedURLs.entry", offers));
    ASSERT_TRUE(editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
    testsupport::pump();
    testsupport::advance(1);
    ASSERT_TRUE(alertTitle());
    dismissAlert();
    // The refused add leaves the typed URL in the field.
    EXPECT_EQ(editor->findNode("managedURLs.entry")->textBinding->get(), offers) << "the typed text is kept";

    FileManager::defaultManager().setDiskCondition(FileManager::DiskCondition::writable);
    // The same add is repeated without typing again, now with the disk writable.
    ASSERT_TRUE(editor->chooseMenuItem("managedURLs.add", localizedTitle(ManagedURLType::externalBrowser)));
    testsupport::pump();
    EXPECT_EQ(alertTitle(), std::nullopt);
    EXPECT_EQ(rules->externalBrowser(), Strings{offers});
    EXPECT_TRUE(editor->findNode("managedURLs.menu.4." + offers));
    // The store reads the new URL before any close, so the add was written at the moment it was
    // shown.
    EXPECT_EQ(ManagedURLsPersistentStore().managedURLs()->externalBrowser(), Strings{offers})
        << "stored when shown, before the editor closes";
}

} // namespace
