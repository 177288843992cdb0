#include "VellicorApp/Core/Installed.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vellicor;

namespace {

// An interface a lower folder owns, and two implementations from above.
class Greeting : public Installed<Greeting> {
public:
    virtual ~Greeting() = default;
    virtual std::string text() const = 0;
};

class Hello final : public Greeting {
public:
    std::string text() const override { return "hello"; }
};

class Welcome final : public Greeting {
public:
    std::string text() const override { return "welcome"; }
};

// A second interface, so that one installation is seen not to fill another.
class Farewell : public Installed<Farewell> {
public:
    virtual ~Farewell() = default;
};

class InstalledTest : public ::testing::Test {
protected:
    void TearDown() override { Greeting::install(nullptr); }
};

} // namespace

TEST_F(InstalledTest, ReachingAnInterfaceNothingImplementsStopsTheAppNamingTheAssembly) {
    EXPECT_DEATH(Greeting::installed(), "The app is not assembled: call assembleApp\\(\\) before running its code.");
    Greeting::install(std::make_shared<Hello>());
    EXPECT_DEATH(Farewell::installed(), "The app is not assembled") << "each interface has its own installation";
    Greeting::install(nullptr);
    EXPECT_DEATH(Greeting::installed(), "The app is not assembled") << "a removed one is gone";
}

TEST_F(InstalledTest, TheLastInstalledAnswersAndAnEarlierOneLivesWhileItIsHeld) {
    Greeting::install(std::make_shared<Hello>());
    const auto held = Greeting::installed();
    EXPECT_EQ(held->text(), "hello");

    Greeting::install(std::make_shared<Welcome>());
    EXPECT_EQ(Greeting::installed()->text(), "welcome");
    EXPECT_EQ(held->text(), "hello") << "the replaced one stays valid for who holds it";
}

TEST_F(InstalledTest, ReadersOnOtherThreadsSeeOneWholeImplementation) {
    const std::shared_ptr<const Greeting> hello = std::make_shared<Hello>();
    const std::shared_ptr<const Greeting> welcome = std::make_shared<Welcome>();
    Greeting::install(hello);
    std::vector<std::thread> readers;
    std::vector<std::string> seen(4);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        readers.emplace_back([&seen, i] {
            for (int n = 0; n < 1000; ++n) seen[i] = Greeting::installed()->text();
        });
    }
    for (int n = 0; n < 1000; ++n) Greeting::install(n % 2 == 0 ? welcome : hello);
    for (auto& reader : readers) reader.join();
    for (const auto& text : seen) EXPECT_TRUE(text == "hello" || text == "welcome") << text;
}
