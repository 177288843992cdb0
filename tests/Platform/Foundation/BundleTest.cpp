/*
 * Tests the package folder type: reading Info.plist in either format, finding and listing
 * resources, staying inside the package across ".." and symbolic links, localised strings, the
 * store receipt location, the main bundle and bundles registered by name. Each fixture builds a
 * throwaway package under the sandbox and opens it with Bundle::atPath. The same folder always
 * yields the same object, and that object keeps its first listings. So each test or case that
 * needs a different layout writes it under its own folder name, and any files must be in place
 * before the first lookup.
 */
#include "Platform/Foundation/Bundle.hpp"

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/PropertyList.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using platform::Bundle;
using platform::PropertyList;
using platform::PropertyListFormat;

// Creates the parent folders first, so nested paths such as www/late.js or de.lproj/Only.txt can
// be written in one call. The ASSERT inside this void helper ends only the helper on failure; the
// calling test carries on.
void writeText(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(file, platform::dataFromString(text)).has_value());
}

class BundleTest : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function, and
    // this one returns the folder.
    fs::path makeBundle(const std::string& name, const json& info,
                        PropertyListFormat format = PropertyListFormat::xml) {
        const fs::path folder = testsupport::sandboxRoot() / name;
        fs::create_directories(folder);
        EXPECT_TRUE(PropertyList::write(folder / "Info.plist", info, format).has_value());
        return folder;
    }
};

// The same dictionary is written as XML and as binary, and every value must come back with the
// type it was written with.
TEST_F(BundleTest, InfoDictionaryValuesKeepTheirTypesInBothFormats) {
    const json info = {
        {"CFBundleIdentifier", "com.example.app"},
        {"CFBundleShortVersionString", "4.2.0"},
        {"CFBundleVersion", "421"},
        {"NativeWebAppBootstrapTimeout", "60"},
        {"NumericTimeout", 60},
        {"DelayPushPermissionDialog", true},
        {"Ratio", 0.75},
    };
    // Each format gets its own folder name, so the two passes never share a cached bundle object.
    for (auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        const bool xml = format == PropertyListFormat::xml;
        SCOPED_TRACE(xml ? "XML Info.plist" : "binary Info.plist");
        const auto bundle = Bundle::atPath(makeBundle(xml ? "Xml.app" : "Binary.app", info, format));
        ASSERT_TRUE(bundle);

        struct Case {
            const char* key;
            json expected;
        };
        // "60" as a string and 60 as a number are both listed, so a reader that coerces one into
        // the other fails one of the two cases.
        for (const Case& c : std::vector<Case>{{"NativeWebAppBootstrapTimeout", json("60")},
                                               {"NumericTimeout", json(60)},
                                               {"DelayPushPermissionDialog", json(true)},
                                               {"Ratio", json(0.75)}}) {
            SCOPED_TRACE(c.key);
            const auto value = bundle->objectForInfoDictionaryKey(c.key);
            ASSERT_TRUE(value.has_value());
            // Checks the JSON type as well as the value, because nlohmann's operator== counts an
            // integer 60 and a float 60.0 as equal.
            EXPECT_EQ(value->type(), c.expected.type());
            EXPECT_EQ(*value, c.expected);
        }
        EXPECT_FALSE(bundle->objectForInfoDictionaryKey("Missing").has_value());
        EXPECT_EQ(bundle->bundleIdentifier(), "com.example.app");
        EXPECT_EQ(bundle->shortVersion(), "4.2.0");
        EXPECT_EQ(bundle->buildVersion(), "421");
        EXPECT_EQ(bundle->infoDictionary(), info);
    }
}

// Version keys given as a number and an integer must not be turned into strings. The identifier is
// absent because its key was never written.
TEST_F(BundleTest, VersionsThatAreNotStringsAreAbsent) {
    const auto bundle = Bundle::atPath(
        makeBundle("Numeric.bundle", {{"CFBundleShortVersionString", 4.2}, {"CFBundleVersion", 421}}));
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->shortVersion().has_value());
    EXPECT_FALSE(bundle->buildVersion().has_value());
    EXPECT_FALSE(bundle->bundleIdentifier().has_value());
}

// Covers three ways to lack a dictionary: no Info.plist at all, XML cut off mid-dictionary, and a
// well-formed plist whose root is an array.
TEST_F(BundleTest, MissingOrBrokenInfoPlistGivesAnEmptyDictionary) {
    const fs::path bare = testsupport::sandboxRoot() / "Bare.app";
    fs::create_directories(bare);
    const fs::path broken = testsupport::sandboxRoot() / "Broken.app";
    writeText(broken / "Info.plist", "<plist><dict><key>a</key>");
    const fs::path notADictionary = testsupport::sandboxRoot() / "Array.app";
    writeText(notADictionary / "Info.plist", "<plist><array><string>a</string></array></plist>");

    // In each case the bundle still opens, and it simply answers as if Info.plist were empty.
    for (const auto& folder : {bare, broken, notADictionary}) {
        SCOPED_TRACE(folder.filename().string());
        const auto bundle = Bundle::atPath(folder);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->infoDictionary(), json::object());
        EXPECT_FALSE(bundle->bundleIdentifier().has_value());
        EXPECT_FALSE(bundle->objectForInfoDictionaryKey("a").has_value());
    }
}

// A bundle needs an existing folder. A missing folder, a plain file, an empty path and a non-file
// URL all give null.
TEST_F(BundleTest, AtPathNeedsAnExistingFolder) {
    const fs::path folder = makeBundle("Here.app", json::object());
    EXPECT_FALSE(Bundle::atPath(testsupport::sandboxRoot() / "Nowhere.app"));
    EXPECT_FALSE(Bundle::atPath(folder / "Info.plist")) << "a file is not a bundle";
    EXPECT_FALSE(Bundle::atPath(""));
    EXPECT_FALSE(Bundle::atURL(*platform::Url::parse("https://example.com/Here.app")));

    const auto bundle = Bundle::atPath(folder);
    ASSERT_TRUE(bundle);
    // The trailing slash names the same folder, so the cache hands back the identical object;
    // EXPECT_EQ compares the shared pointers themselves.
    EXPECT_EQ(bundle, Bundle::atPath(folder.string() + "/")) << "one object per folder";
    EXPECT_EQ(bundle, Bundle::atURL(platform::Url::fileURL(folder, true)));
    EXPECT_EQ(bundle->bundlePath(), folder);
    // The resource URL is the package folder itself, given as a directory URL, so resources sit at
    // the top level of the package.
    EXPECT_EQ(bundle->bundleURL(), platform::Url::fileURL(folder, true));
    EXPECT_EQ(bundle->resourceURL(), platform::Url::fileURL(folder, true));
}

// Layout used below: two files at the top, two scripts in www, one file only under en.lproj, and
// an empty nested .bundle folder. The containment and caching tests depend on exactly this layout.
class BundleResourcesTest : public BundleTest {
protected:
    void SetUp() override {
        folder = makeBundle("App.app", {{"CFBundleIdentifier", "com.example.app"}});
        writeText(folder / "EULA.html", "<p>terms</p>");
        writeText(folder / "isoCountryCodes.json", "{}");
        writeText(folder / "www" / "bridge-interface.js", "//");
        writeText(folder / "www" / "tarnix-interface.js", "//");
        writeText(folder / "en.lproj" / "Only.txt", "localised");
        fs::create_directories(folder / "MyVellicorLocalization.bundle");
        bundle = Bundle::atPath(folder);
        ASSERT_TRUE(bundle);
    }

    fs::path folder;
    std::shared_ptr<Bundle> bundle;
};

TEST_F(BundleResourcesTest, FindsResourcesByNameAndExtension) {
    using Name = std::optional<std::string>;
    struct Case {
        const char* name;
        Name resource;
        Name type;
        std::optional<std::string> subdirectory;
        std::optional<fs::path> expected; // relative to the bundle
    };
    // Case fields are the label, name, extension, optional subfolder and expected path relative to
    // the package, where nullopt means not found. A type may carry its dot, a name may already
    // hold its extension, and a name may contain folders. With no name, the first file of the type
    // is taken; in www that is bridge-interface.js, which comes first both by name and by write
    // order.
    const std::vector<Case> cases = {
        {"name and extension", "EULA", "html", {}, "EULA.html"},
        {"extension with its dot", "EULA", ".html", {}, "EULA.html"},
        {"extension already in the name", "EULA.html", std::nullopt, {}, "EULA.html"},
        {"extension in the name, empty type", "EULA.html", "", {}, "EULA.html"},
        {"name without its extension", "EULA", std::nullopt, {}, std::nullopt},
        {"no name: first file of the type", std::nullopt, "json", {}, "isoCountryCodes.json"},
        {"neither name nor type", std::nullopt, std::nullopt, {}, std::nullopt},
        {"wrong extension", "EULA", "txt", {}, std::nullopt},
        {"missing resource", "Missing", "html", {}, std::nullopt},
        {"folder in the name", "www/bridge-interface", "js", {}, "www/bridge-interface.js"},
        {"subfolder argument", "bridge-interface", "js", "www/", "www/bridge-interface.js"},
        {"subfolder without slash", "tarnix-interface", "js", "www", "www/tarnix-interface.js"},
        {"subfolder, no name", std::nullopt, "js", "www", "www/bridge-interface.js"},
        {"not in the root without the subfolder", "bridge-interface", "js", {}, std::nullopt},
        {"not in the subfolder", "EULA", "html", "www", std::nullopt},
        {"localised resource", "Only", "txt", {}, "en.lproj/Only.txt"},
        {"nested bundle folder", "MyVellicorLocalization", "bundle", {}, "MyVellicorLocalization.bundle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two-argument overload is tested apart from the three-argument one, so cases without
        // a subfolder never pass one.
        const auto path = c.subdirectory ? bundle->pathForResource(c.resource, c.type, *c.subdirectory)
                                         : bundle->pathForResource(c.resource, c.type);
        if (!c.expected) {
            // gtest builds the streamed message only when the expectation fails, so *path is read
            // only when it does hold a value.
            EXPECT_FALSE(path.has_value()) << *path;
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, folder / *c.expected);
        // The URL form must agree with the path form: a file URL to the same place.
        const auto url = c.subdirectory ? bundle->urlForResource(c.resource, c.type, *c.subdirectory)
                                        : bundle->urlForResource(c.resource, c.type);
        ASSERT_TRUE(url.has_value());
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->filePath(), folder / *c.expected);
    }
}

// Listings give full paths, and in this fixture they come out in name order.
TEST_F(BundleResourcesTest, ListsResourcesOfAType) {
    EXPECT_EQ(bundle->pathsForResources("js", "www"),
              (std::vector<fs::path>{folder / "www/bridge-interface.js", folder / "www/tarnix-interface.js"}));
    EXPECT_EQ(bundle->pathsForResources("bundle"), (std::vector<fs::path>{folder / "MyVellicorLocalization.bundle"}));
    EXPECT_TRUE(bundle->pathsForResources("png").empty());
}

// The nested bundle opens through a URL built from the outer resource URL, and it reads its own
// en.lproj strings table.
TEST_F(BundleResourcesTest, OpensNestedBundlesThroughTheResourceUrl) {
    writeText(folder / "MyVellicorLocalization.bundle" / "en.lproj" / "Localizable.strings", "\"OK\" = \"Okay\";");
    const auto url = bundle->resourceURL()->appendingPathComponent("MyVellicorLocalization.bundle");
    const auto nested = Bundle::atURL(url);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->localizedString("OK"), "Okay");
    EXPECT_FALSE(Bundle::atURL(bundle->resourceURL()->appendingPathComponent("Missing.bundle")));
}

// Resource names come from configuration and pages too: none of them may hand
// out a file outside the package, whether by ".." or by a symbolic link.
class BundleContainmentTest : public BundleResourcesTest {
protected:
    // Sets up files outside the package and links inside it: relative and absolute links leading
    // out, folder links leading out, and links whose targets stay inside. Some links sit directly
    // in the package folder and some below real subfolders, so both the top-level lookup and the
    // walk through kept folder listings are covered.
    void SetUp() override {
        BundleResourcesTest::SetUp();
        outside = testsupport::sandboxRoot() / "Outside";
        writeText(outside / "secret.txt", "secret");
        writeText(outside / "secret.html", "secret");
        fs::create_symlink("../Outside/secret.txt", folder / "escape.txt");
        fs::create_directory_symlink(outside, folder / "Out");
        fs::create_symlink("EULA.html", folder / "alias.html");
        fs::create_directory_symlink(folder / "www", folder / "scripts");
        // Links below real folders, where a lookup walks the kept listings.
        fs::create_symlink(outside / "secret.txt", folder / "www" / "escape.txt");
        fs::create_directories(folder / "www" / "deep");
        fs::create_directory_symlink(outside, folder / "www" / "deep" / "Out");
        fs::create_symlink("../../EULA.html", folder / "www" / "deep" / "terms.html");
    }

    fs::path outside;
};

TEST_F(BundleContainmentTest, RefusesNamesThatLeaveThePackage) {
    using Name = std::optional<std::string>;
    struct Case {
        const char* name;
        Name resource;
        Name type;
        std::string subdirectory;
        std::optional<fs::path> expected; // relative to the bundle
    };
    // For links that stay inside, the expected path is the link's own path, such as alias.html or
    // scripts/bridge-interface.js, not its target. "www/../EULA" folds to EULA.html and is
    // allowed. An absolute name or subfolder is taken as relative to the package and finds
    // nothing. With no name at the top, escape.txt is skipped and the search reaches
    // en.lproj/Only.txt.
    const std::vector<Case> cases = {
        {"parent folder in the name", "../Outside/secret", "txt", {}, std::nullopt},
        {"parent folder in the subfolder", "secret", "txt", "../Outside", std::nullopt},
        {"deep parent folders", "www/../../../../../../../etc/passwd", std::nullopt, {}, std::nullopt},
        {"absolute name stays in the package", (outside / "secret").string(), "txt", {}, std::nullopt},
        {"absolute subfolder stays in the package", "secret", "txt", outside.string(), std::nullopt},
        {"file link leading out", "escape", "txt", {}, std::nullopt},
        {"folder link leading out", "Out/secret", "html", {}, std::nullopt},
        {"subfolder link leading out", "secret", "html", "Out", std::nullopt},
        {"no name skips a link leading out", std::nullopt, "txt", {}, "en.lproj/Only.txt"},
        {"file link staying inside", "alias", "html", {}, "alias.html"},
        {"folder link staying inside", "scripts/bridge-interface", "js", {}, "scripts/bridge-interface.js"},
        {"parent folder that stays inside", "www/../EULA", "html", {}, "EULA.html"},
        {"link leading out in a real folder", "www/escape", "txt", {}, std::nullopt},
        {"link leading out in a real folder, as subfolder", "escape", "txt", "www", std::nullopt},
        {"folder link leading out two folders down", "www/deep/Out/secret", "html", {}, std::nullopt},
        {"link staying inside two folders down", "terms", "html", "www/deep", "www/deep/terms.html"},
        {"no name in a real folder skips a link leading out", std::nullopt, "txt", "www", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without a subfolder pass an empty string, so every case here goes through the
        // three-argument overload.
        const auto path = bundle->pathForResource(c.resource, c.type, c.subdirectory);
        const auto url = bundle->urlForResource(c.resource, c.type, c.subdirectory);
        if (!c.expected) {
            EXPECT_FALSE(path.has_value()) << *path;
            EXPECT_FALSE(url.has_value()) << url->absoluteString();
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, folder / *c.expected);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->filePath(), folder / *c.expected);
    }
}

TEST_F(BundleContainmentTest, ListingsLeaveOutWhatLiesOutside) {
    EXPECT_TRUE(bundle->pathsForResources("txt").empty());
    EXPECT_TRUE(bundle->pathsForResources("txt", "../Outside").empty());
    // An empty type is given with the outward folder link, and still nothing is listed.
    EXPECT_TRUE(bundle->pathsForResources("", "Out").empty());
    // Listing through the inward folder link reports paths under "scripts", not under "www".
    EXPECT_EQ(bundle->pathsForResources("js", "scripts"),
              (std::vector<fs::path>{folder / "scripts/bridge-interface.js", folder / "scripts/tarnix-interface.js"}));
}

// The lookups before the changes fill the cache. Afterwards a deleted file is still reported, a
// new script is not seen, and a new localisation folder is not added.
TEST_F(BundleResourcesTest, ListsEachFolderOnceAndAnswersFromTheListing) {
    // The package does not change while the program runs: what the first
    // lookups listed is what later lookups see.
    ASSERT_TRUE(bundle->pathForResource("EULA", "html").has_value());
    ASSERT_TRUE(bundle->pathForResource("bridge-interface", "js", "www").has_value());
    ASSERT_EQ(bundle->localizations(), (std::vector<std::string>{"en"}));
    fs::remove(folder / "EULA.html");
    writeText(folder / "www" / "late.js", "//");
    writeText(folder / "de.lproj" / "Only.txt", "spät");

    EXPECT_EQ(bundle->pathForResource("EULA", "html"), folder / "EULA.html");
    EXPECT_FALSE(bundle->pathForResource("late", "js", "www").has_value());
    EXPECT_EQ(bundle->pathsForResources("js", "www"),
              (std::vector<fs::path>{folder / "www/bridge-interface.js", folder / "www/tarnix-interface.js"}));
    EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"en"}));
}

// Eight threads each make 50 lookups, 400 in all, and count wrong answers in an atomic. The lambda
// captures by reference, and that holds only because every thread is joined before the test
// returns.
TEST_F(BundleResourcesTest, LookupsFromManyThreadsAgree) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) {
                // The parity of t + k alternates between a subfolder lookup and a lookup that
                // falls through to en.lproj, so both paths run at the same time.
                const bool inFolder = (t + k) % 2 == 0;
                const auto path = inFolder ? bundle->pathForResource("tarnix-interface", "js", "www")
                                           : bundle->pathForResource("Only", "txt");
                if (path != (inFolder ? folder / "www/tarnix-interface.js" : folder / "en.lproj/Only.txt")) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(BundleContainmentTest, StringsTablesAreReadFromInsideOnly) {
    writeText(outside / "Leak.strings", "\"KEY\" = \"leaked\";");
    // A localisation folder that is a link leading out must not be used as a source of strings
    // tables.
    fs::create_directory_symlink(outside, folder / "xx.lproj");
    // Since the table is refused, the lookup falls back to the key itself.
    EXPECT_EQ(bundle->localizedString("KEY", {}, "Leak"), "KEY");
}

// The receipt file is found by these rules. A string name in Info.plist wins. Otherwise, if
// StoreKit holds exactly one file, that file's name is used, and in every other case the name is
// "receipt". A name that contains a path, or that is not a string, is ignored. The URL is returned
// even when no such file exists.
TEST_F(BundleTest, StoreReceiptUrl) {
    struct Case {
        const char* name;
        json info;
        std::vector<std::string> receiptFiles;
        std::string expectedFile;
    };
    const std::vector<Case> cases = {
        {"no StoreKit folder", json::object(), {}, "receipt"},
        {"one file in StoreKit", json::object(), {"sandboxReceipt"}, "sandboxReceipt"},
        {"two files in StoreKit", json::object(), {"a", "b"}, "receipt"},
        {"name from Info.plist", {{"VellicorStoreReceiptName", "sandboxReceipt"}}, {}, "sandboxReceipt"},
        {"Info.plist name wins over the folder", {{"VellicorStoreReceiptName", "named"}}, {"other"}, "named"},
        {"a path is not a name", {{"VellicorStoreReceiptName", "../escape"}}, {}, "receipt"},
        {"a number is not a name", {{"VellicorStoreReceiptName", 5}}, {}, "receipt"},
    };
    // The counter gives each case a fresh folder, Receipt0.app to Receipt6.app, so no case sees
    // another's cached object or StoreKit listing.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = makeBundle("Receipt" + std::to_string(index++) + ".app", c.info);
        for (const auto& file : c.receiptFiles) writeText(folder / "StoreKit" / file, "receipt");
        const auto url = Bundle::atPath(folder)->appStoreReceiptURL();
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->filePath(), folder / "StoreKit" / c.expectedFile);
        EXPECT_EQ(url->lastPathComponent(), c.expectedFile);
    }
}

// The main bundle is the folder set by setMainBundlePath, and it is the same object that atPath
// returns for that folder.
TEST_F(BundleTest, MainBundleIsTheFolderSetAtStart) {
    const fs::path folder = makeBundle("Main.app", {{"CFBundleIdentifier", "com.example.main"}});
    Bundle::setMainBundlePath(folder);
    EXPECT_EQ(Bundle::main()->bundlePath(), folder);
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.example.main");
    EXPECT_EQ(Bundle::main(), Bundle::atPath(folder));

    // Unlike atPath, the main bundle still exists when its folder does not, and it answers with an
    // empty dictionary.
    Bundle::setMainBundlePath(testsupport::sandboxRoot() / "Gone.app");
    ASSERT_TRUE(Bundle::main()) << "the main bundle exists even without its folder";
    EXPECT_EQ(Bundle::main()->infoDictionary(), json::object());
}

// forName finds only names that have been registered. Registering a folder that does not exist
// gives null, and unregistering removes the name.
TEST_F(BundleTest, LibrariesFindTheirBundleByName) {
    const fs::path plugin = makeBundle("TarnixPlugin.bundle", {{"CFBundleShortVersionString", "2.5.1"}});
    EXPECT_FALSE(Bundle::forName("TarnixPlugin"));
    Bundle::registerBundle("TarnixPlugin", plugin);
    const auto bundle = Bundle::forName("TarnixPlugin");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->shortVersion(), "2.5.1");
    EXPECT_FALSE(Bundle::forName("OtherPlugin"));

    Bundle::registerBundle("Vanished", testsupport::sandboxRoot() / "Vanished.bundle");
    EXPECT_FALSE(Bundle::forName("Vanished"));

    Bundle::unregisterBundle("TarnixPlugin");
    EXPECT_FALSE(Bundle::forName("TarnixPlugin"));
}

class BundleLocalizationTest : public BundleTest {
protected:
    std::shared_ptr<Bundle> bundleWith(const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& files) {
        const fs::path folder = makeBundle(name, json::object());
        for (const auto& [path, text] : files) writeText(folder / path, text);
        return Bundle::atPath(folder);
    }
};

// The fixture holds en, Base and de tables, a Base-only table and a table at the package root. A
// lookup uses the first table found by name and does not merge tables: "baseOnly" exists only in
// Base, yet because en has Localizable.strings the key is returned as is. An empty translation
// still counts as found. A missing key gives the value if one is given, otherwise the key.
TEST_F(BundleLocalizationTest, LooksUpKeysWithThePlatformsFallbacks) {
    const auto bundle = bundleWith("Strings.bundle", {
        {"en.lproj/Localizable.strings", "\"hello\" = \"Hello\";\n\"empty\" = \"\";"},
        {"Base.lproj/Localizable.strings", "\"hello\" = \"Base hello\";\n\"baseOnly\" = \"B\";"},
        {"Base.lproj/Errors.strings", "\"oops\" = \"Something went wrong\";"},
        {"de.lproj/Localizable.strings", "\"hello\" = \"Hallo\";"},
        {"Root.strings", "\"root\" = \"from the root\";"},
    });
    ASSERT_TRUE(bundle);
    struct Case {
        const char* name;
        std::string key;
        std::string value;
        std::string table;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"English first", "hello", "", "", "Hello"},
        {"default table by name", "hello", "", "Localizable", "Hello"},
        {"empty translation is a translation", "empty", "fallback", "", ""},
        {"missing key gives the value", "nope", "Fallback", "", "Fallback"},
        {"missing key without value gives the key", "nope", "", "", "nope"},
        {"the chosen table is not merged with others", "baseOnly", "", "", "baseOnly"},
        {"table only in Base", "oops", "", "Errors", "Something went wrong"},
        {"table in the package root", "root", "", "Root", "from the root"},
        {"missing table", "hello", "", "Nowhere", "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bundle->localizedString(c.key, c.value, c.table), c.expected);
    }
    // Localisations are reported in this order: en, Base, de.
    EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"en", "Base", "de"}));
}

// fr is written before de, yet de serves, so "first" here is the first by name, not the first
// written.
TEST_F(BundleLocalizationTest, WithoutEnglishOrBaseTheFirstLocalisationServes) {
    const auto bundle = bundleWith("Foreign.bundle", {
        {"fr.lproj/Localizable.strings", "\"hello\" = \"Bonjour\";"},
        {"de.lproj/Localizable.strings", "\"hello\" = \"Hallo\";"},
    });
    EXPECT_EQ(bundle->localizedString("hello"), "Hallo");
}

// The first table lacks a semicolon and has a dangling entry, the second holds bytes that don't
// parse as a table. Either way no entry is used, not even the well-formed "hello" before the
// error.
TEST_F(BundleLocalizationTest, BrokenStringsFileGivesKeys) {
    const auto bundle = bundleWith("Broken.bundle", {
        {"en.lproj/Localizable.strings", "\"hello\" = \"Hello\"\n\"x\" = "},
        {"en.lproj/Binary.strings", std::string("\xFF\xFE\x00\xD8", 4)},
    });
    EXPECT_EQ(bundle->localizedString("hello"), "hello");
    EXPECT_EQ(bundle->localizedString("hello", "Hi"), "Hi");
    EXPECT_EQ(bundle->localizedString("hello", "", "Binary"), "hello");
}

// The lookups mix atPath and forName on one folder and check both a string and the version each
// time. The registration is removed after the join, so it does not reach later tests.
TEST_F(BundleLocalizationTest, SafeFromManyThreads) {
    const fs::path folder = makeBundle("Shared.bundle", {{"CFBundleShortVersionString", "1.0"}});
    writeText(folder / "en.lproj/Localizable.strings", "\"hello\" = \"Hello\";");
    Bundle::registerBundle("Shared", folder);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                const auto bundle = k % 2 == 0 ? Bundle::atPath(folder) : Bundle::forName("Shared");
                if (!bundle || bundle->localizedString("hello") != "Hello" || bundle->shortVersion() != "1.0") {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    Bundle::unregisterBundle("Shared");
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
