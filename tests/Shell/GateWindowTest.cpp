// A gate's window over the app: up from its presentation until it is closed,
// whatever becomes of the object that raised it.

#include "VellicorApp/Shell/GateWindow.hpp"

#include "tests/Interface/InterfaceTestSupport.hpp"

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/SDKs/Veltrane/VQSDKWindowManager.hpp"
#include "Platform/UI/Window.hpp"

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

class GateWindowTest : public interfacetest::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        platform::veltrane::VQSDKWindowManager::sharedManager()->setMainUIWindow(window);
        context->notificationCenter->addObserver(kGatesDidCloseNotification, nullptr,
                                                 [this](const platform::Notification&) { ++gatesClosed; });
    }

    static std::shared_ptr<platform::ui::Window> windowNamed(const std::string& name) {
        const auto container = platform::veltrane::VQSDKWindowManager::sharedManager()->windowWithName(name);
        return container ? container->window() : nullptr;
    }

    int gatesClosed = 0;
};

} // namespace

TEST_F(GateWindowTest, AGateStaysUpWhenTheObjectThatRaisedItGoesUntilItIsClosed) {
    auto gate = GateWindow::create("TestGate");
    const auto shown = platform::ui::makeController<interfacetest::Screen>();
    gate->present(shown, false);
    run(1);
    ASSERT_TRUE(gate->isUp());
    ASSERT_TRUE(GateWindow::isAnyUp());

    // Its owner goes (replaced by another, say): the gate holds.
    gate.reset();
    run(1);
    EXPECT_TRUE(GateWindow::isAnyUp()) << "nothing behind the gate is let through";
    const auto gateWindow = windowNamed("TestGate");
    ASSERT_TRUE(gateWindow);
    EXPECT_TRUE(gateWindow->isShown());
    EXPECT_TRUE(shown->presentingViewController()) << "what it shows stays";
    EXPECT_EQ(gatesClosed, 0);

    // The gate of that name is still the one up: closing it takes it down.
    const auto again = GateWindow::create("TestGate");
    EXPECT_TRUE(again->isUp());
    EXPECT_EQ(again->topViewController(), shown);
    again->close(false);
    run(1);
    EXPECT_FALSE(again->isUp());
    EXPECT_FALSE(GateWindow::isAnyUp());
    EXPECT_FALSE(gateWindow->isShown());
    EXPECT_EQ(gatesClosed, 1);
}
