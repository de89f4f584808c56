#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "support/QuickWindowHost.h"
#include "views/SheetHost.h"

// The way a person takes from the General page's "Keyboard shortcuts" row to a recording in the
// shortcut editor, wherever the page is shown: the settings window or the main window's sheet.
// Clicks are XTest clicks on the items' places on screen.
class ShortcutEditorPath {
public:
    explicit ShortcutEditorPath(XTestInjector& pointer) : m_pointer(pointer) {}

    // The item `name` in the window `sheet` shows, once that window is on screen; null after 10 s.
    static QQuickItem* shownIn(SheetHost* sheet, const QString& name)
    {
        QQuickItem* item = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            QQuickWindow* window = sheet ? sheet->window() : nullptr;
            item = window && window->isExposed() ? QuickWindowHost::find(window->contentItem(), name) : nullptr;
            return item != nullptr;
        }, 10000);
        return shown ? item : nullptr;
    }

    // From the row's "Change" to the editor of a new binding of `action`, recording after a click
    // on its recording area; the recording itself is for the caller to wait for.
    void startRecording(QQuickItem* shortcutsRow, const QString& action)
    {
        ASSERT_TRUE(shortcutsRow);
        ASSERT_NO_FATAL_FAILURE(click(shortcutsRow->findChild<QQuickItem*>(QStringLiteral("changeButton"))));
        // The General page, which holds the shortcuts sheet, is an ancestor of its row.
        SheetHost* shortcuts = nullptr;
        for (QQuickItem* item = shortcutsRow; item && !shortcuts; item = item->parentItem())
            shortcuts = item->findChild<SheetHost*>(QStringLiteral("shortcutsSheet"));
        QQuickItem* sheet = shownIn(shortcuts, QStringLiteral("keyboardShortcutsSheet"));
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet->property("viewModel").value<QObject*>(), "add", Q_ARG(QString, action));
        ASSERT_NO_FATAL_FAILURE(click(shownIn(sheet->findChild<SheetHost*>(QStringLiteral("shortcutEditorSheet")),
                                              QStringLiteral("recordingArea"))));
    }

private:
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        const QPoint at =
            item->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        m_pointer.click(at.x(), at.y());
    }

    XTestInjector& m_pointer;
};
