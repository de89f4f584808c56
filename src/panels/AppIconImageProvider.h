#pragma once

#include <QQuickImageProvider>

// Application icons for views, as "image://appicon/theme/<icon>" (an icon theme name or an
// absolute path, as a .desktop file's Icon gives it) and "image://appicon/own" (this
// program's own icon). An icon that cannot be found draws nothing.
class AppIconImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* name = "appicon";

    AppIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Adds the provider to `engine` unless it has one.
    static void install(class QQmlEngine& engine);
    // The address a view shows `icon` from.
    static QString source(const QString& icon);
    // The address of this program's own icon.
    static QString ownSource();
};
