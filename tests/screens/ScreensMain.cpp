/*
 * Registers a global gtest environment whose TearDown, run once after the tests, writes index.html
 * from the pictures it finds in the capture folder.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/ScreenCapture.h"

namespace {

// After every picture is taken: an index page of the folder, each state's light and dark
// pictures side by side.
class GalleryIndex : public ::testing::Environment {
public:
    void TearDown() override
    {
        const QDir folder(ScreenCapture::folder());
        QFile index(folder.filePath(QStringLiteral("index.html")));
        // A folder that cannot be written to means no index, but no failed test either.
        if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QString page = QStringLiteral("<!doctype html><meta charset=utf-8><title>Kelvora screens</title>"
                                      "<style>body{font:14px sans-serif;background:#888}figure{display:inline-block;"
                                      "margin:8px;vertical-align:top}img{max-width:600px;display:block}</style>\n");
        // <state>-light[-composited].png: the appearance comes last but for the compositor.
        static const QRegularExpression lightPicture(QStringLiteral("^(.*)-light(-composited)?\\.png$"));
        // Goes by the light pictures and derives the rest: overlay-page-light-composited.png gives
        // the heading overlay-page-composited and the partner overlay-page-dark-composited.png.
        // The partner is linked without checking that it exists, and other names are passed over.
        for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch light = lightPicture.match(file);
            if (!light.hasMatch())
                continue;
            const QString name = light.captured(1) + light.captured(2);
            const QString dark = light.captured(1) + QStringLiteral("-dark") + light.captured(2) + QStringLiteral(".png");
            page += QStringLiteral("<h3>%1</h3><figure><img src=\"%2\"><figcaption>light</figcaption></figure>"
                                   "<figure><img src=\"%3\"><figcaption>dark</figcaption></figure>\n")
                        .arg(name, file, dark);
        }
        index.write(page.toUtf8());
    }
};

// Initialised before main runs the tests, which is when an environment has to be registered. gtest
// takes ownership and deletes it, so it must not be freed here.
const auto* gallery = ::testing::AddGlobalTestEnvironment(new GalleryIndex);

} // namespace
