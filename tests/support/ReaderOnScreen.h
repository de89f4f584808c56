#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickView>
#include <memory>

#include "platform/XTestInjector.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "support/QuickWindowHost.h"
#include "support/VirtualScheduler.h"

// The reader as a user meets it on the test session's X server: its shown window and the items
// in it by object name, a real key monitor, virtual time and an XTest pointer. A fixture mixes it
// in beside the reader windows it builds.
class ReaderOnScreen {
protected:
    // A controller over `windows`, with this key monitor and clock.
    std::unique_ptr<FocusReaderController> makeReader(ReaderWindows& windows, AppSettings& settings)
    {
        return std::make_unique<FocusReaderController>(windows, keys, settings, scheduler);
    }
    // Closes the reader and lets its window go before the test's other parts.
    static void closeReader(FocusReaderController& reader)
    {
        reader.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QQuickView* readerWindow()
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("focusReaderWindow") && window->isVisible())
                return qobject_cast<QQuickView*>(window);
        }
        return nullptr;
    }
    static QQuickItem* item(const QString& name)
    {
        QQuickView* view = readerWindow();
        return view ? QuickWindowHost::find(view->contentItem(), name) : nullptr;
    }
    static FocusReaderView* readerView() { return readerWindow()->findChild<FocusReaderView*>(); }

    X11KeyEventMonitor keys;
    VirtualScheduler scheduler;
    XTestInjector pointer;
};
