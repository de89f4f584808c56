#include <QGuiApplication>
#include <gtest/gtest.h>

#include "services/AccessibilityService.h"

namespace {

// Offscreen there is no X server to read from or type into.
TEST(AccessibilityServiceTest, WithoutAnX11DisplayThereIsNoAccess)
{
    ASSERT_NE(QGuiApplication::platformName(), "xcb");
    EXPECT_FALSE(AccessibilityService().checkPermission());
}

} // namespace
