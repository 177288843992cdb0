/*
 * Checks the overlay that asks the user to log in. show makes the overlay a child whose view
 * becomes the parent's topmost subview, with its fixed description and button title. A
 * parameterised suite writes NavBarTrueColor into the app info and checks that the login button's
 * background takes that colour, with a contrasting title and description colour. With no colour,
 * the button gets no background and the description keeps the system label colour.
 */
#include "VellicorApp/Interface/RequiredLoginOverlayViewController.hpp"
#include "tests/Interface/InterfaceTestSupport.hpp"

#include <gtest/gtest.h>

using namespace platform::ui;
using vellicor::RequiredLoginOverlayViewController;

namespace {

class RequiredLoginOverlayTest : public interfacetest::InterfaceTest {
protected:
    // Both colour keys are removed, so only NavBarTrueColor can be written back, and only when the
    // case supplies one.
    std::function<void(platform::Json&)> editInfo() override {
        return [this](platform::Json& info) {
            info.erase("NavBarTrueColor");
            info.erase("LoginViewNavBarColor");
            if (barColor) info["NavBarTrueColor"] = *barColor;
        };
    }
    std::optional<std::string> barColor;
};

TEST_F(RequiredLoginOverlayTest, ShowMakesItAChildCoveringTheParent) {
    auto overlay = RequiredLoginOverlayViewController::instantiate();
    overlay->show(screen);
    EXPECT_EQ(overlay->parent(), screen);
    // The last subview is drawn on top, so the overlay covers the parent's content.
    EXPECT_EQ(screen->view()->subviews().back(), overlay->view());
    EXPECT_EQ(overlay->descriptionLabel()->text, "Log in to use this feature.");
    EXPECT_EQ(overlay->loginButton()->title(ControlState::normal).value_or(""), "Log In");
}

struct ColorCase {
    const char* name;
    std::optional<std::string> hex;
    std::optional<Color> background;
    std::optional<Color> contrast;
};

// The case's name, where a test's name shows its parameter (ctest's list).
void PrintTo(const ColorCase& c, std::ostream* out) { *out << c.name; }

class RequiredLoginOverlayColorTest : public RequiredLoginOverlayTest,
                                      public ::testing::WithParamInterface<ColorCase> {
protected:
    // barColor is set before the base SetUp, so the info edit uses the case's colour.
    void SetUp() override {
        barColor = GetParam().hex;
        RequiredLoginOverlayTest::SetUp();
    }
};

TEST_P(RequiredLoginOverlayColorTest, OutletsTakeTheBarColour) {
    const auto& c = GetParam();
    auto overlay = RequiredLoginOverlayViewController::instantiate();
    // Loads the view so the outlets exist before their colours are read.
    overlay->loadViewIfNeeded();
    EXPECT_EQ(overlay->loginButton()->backgroundColor, c.background);
    // Without a colour, the title colour is not checked; only the description's default label
    // colour is.
    if (c.contrast) {
        EXPECT_EQ(overlay->loginButton()->titleColor(ControlState::normal), c.contrast);
        EXPECT_EQ(overlay->descriptionLabel()->textColor, *c.contrast);
    } else {
        EXPECT_EQ(overlay->descriptionLabel()->textColor, Color::label());
    }
}

// Each case's name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Colours, RequiredLoginOverlayColorTest,
    ::testing::Values(ColorCase{"none", std::nullopt, std::nullopt, std::nullopt},
                      ColorCase{"bright", "#FFFFFF", Color::white(), Color::black()},
                      ColorCase{"dark", "#000000", Color::black(), Color::white()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
