#pragma once

#include <QQuickStyle>
#include <gtest/gtest.h>

// The controls' style the program itself picks before its first QML engine, so that pictures
// and pixel measures show the controls a user sees. Tests that only read properties keep the
// default style.
class ApplicationStyle : public ::testing::Environment {
public:
    void SetUp() override { QQuickStyle::setStyle(QStringLiteral("Fusion")); }
};
