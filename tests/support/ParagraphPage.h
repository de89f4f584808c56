#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include "platform/XTestInjector.h"
#include "support/DevBackend.h"

// A page of the local backend that holds one long paragraph in large type, so that a click
// anywhere in a browser's window lands on it.
class ParagraphPage {
public:
    explicit ParagraphPage(DevBackend& backend) : url(backend.baseUrl().resolved(QUrl("/article")))
    {
        backend.script({{"method", "GET"},
                        {"path", "/article"},
                        {"status", 200},
                        {"body", "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>A local page</title></head>"
                                 "<body style=\"margin:0\"><p style=\"margin:0;font-size:40px;line-height:60px\">" +
                                     paragraph + "</p></body></html>"},
                        {"headers", QJsonObject{{"Content-Type", "text/html; charset=utf-8"}}},
                        {"times", 1000}});
    }

    // A triple click on the paragraph, away from the screen's corner, as a person highlights it;
    // again while the browser has not shown the page yet. True once PRIMARY holds the paragraph.
    // A busy browser takes its clicks seconds late: clicks sent again while it is behind would
    // reach it after the highlight and leave a word highlighted, or nothing.
    bool highlight() const
    {
        return QTest::qWaitFor(
            [&] {
                XTestInjector person;
                for (int click = 0; click < 3; ++click)
                    person.click(800, 500, 40);
                return QTest::qWaitFor(
                    [&] {
                        return QGuiApplication::clipboard()->text(QClipboard::Selection).trimmed() == paragraph;
                    },
                    clicksTakenMs);
            },
            60000);
    }

    // How long a browser on a loaded machine may take to handle a triple click.
    static constexpr int clicksTakenMs = 8000;

    const QString paragraph =
        QStringLiteral("The fox crossed the quiet river at dawn and nobody saw it go. ").repeated(24).trimmed();
    const QUrl url;
};
