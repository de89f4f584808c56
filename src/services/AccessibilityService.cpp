#include "services/AccessibilityService.h"

#include <QGuiApplication>

bool AccessibilityService::checkPermission()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
