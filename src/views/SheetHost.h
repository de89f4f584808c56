#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <optional>

// Shows one sheet: while `isPresented` holds, `sheet` is built in a fresh window of its own,
// transient for `parentWindow`, inside the dismissable frame (DismissableSheet.qml); the window
// is destroyed when the sheet goes, so the next showing starts afresh.
//
// Every way out (the content's own `dismiss`, Escape, a click beside the content, the window
// manager's close, the parent window closing or `isPresented` turning false) goes through
// dismiss(), which emits `dismissed` once: the presenter clears its flag or item there.
//
// While it shows, the sheet on top keeps the keyboard: a window under it that comes to the front
// (a click on the main window, the window manager's choice) hands it straight back.
class SheetHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(QQmlComponent* sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    Q_PROPERTY(QQuickWindow* parentWindow READ parentWindow WRITE setParentWindow NOTIFY parentWindowChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int margin READ marginWidth CONSTANT)
    // The sheet's window while it shows.
    Q_PROPERTY(QQuickWindow* window READ window NOTIFY windowChanged)

public:
    // The frame beside the content where clicks do nothing.
    static constexpr int margin = 40;

    using QObject::QObject;
    ~SheetHost() override;

    // Whether a click at `point` (in `content`'s coordinates) lands on the content: on an item
    // that draws something or on a control. Texts take no clicks in Qt Quick, so the content is
    // hit-tested rather than left to take its own clicks; an empty layout cell, a transparent
    // rectangle, the empty part of a scroll area or a background under the whole content (the
    // sheet's surface) is no content.
    static bool hitsContent(QQuickItem* content, QPointF point);

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    QQmlComponent* sheet() const { return m_sheet; }
    void setSheet(QQmlComponent* sheet);
    QQuickWindow* parentWindow() const { return m_parentWindow; }
    void setParentWindow(QQuickWindow* window);
    QQuickWindow* window() const { return m_window; }
    QString title() const { return m_title; }
    void setTitle(const QString& title)
    {
        if (m_title == title)
            return;
        m_title = title;
        emit titleChanged();
    }
    int marginWidth() const { return margin; }

    Q_INVOKABLE void dismiss();

signals:
    void isPresentedChanged();
    void sheetChanged();
    void parentWindowChanged();
    void windowChanged();
    void titleChanged();
    void dismissed();

protected:
    // Watches the sheet window's clicks before anything in it does, and takes none of them: a
    // scroll area grabs every press inside it to flick, so a click beside its rows never reaches
    // an item laid behind the content.
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void openerFocusReasonChanged();

private:
    // The engine the sheets are built with: the host's own, else its sheet's.
    QQmlEngine* engine() const;
    void present();
    // The keyboard went to `focused`: when that is a window this sheet holds under it while no
    // sheet stands over this one, the sheet takes the keyboard back. Keys sent to a window under
    // a sheet go nowhere: Escape would not close the sheet, nor Tab move in it.
    void keepKeyboard(QWindow* focused);
    // The control that had the keyboard, ringed, when the sheet opened wears its ring again
    // once its window is back in front.
    void ringOpenerAgain();
    // Whether a click at `point` of the sheet's window is beside the content: inside the margin,
    // on no part of the content and on no popup of the sheet.
    bool isBesideContent(QPointF point) const;
    int shownPopups() const;

    // The press of the click under way, while it may still close the sheet.
    struct Press {
        QPointF at;
        int shownPopups = 0;
    };
    std::optional<Press> m_press;

    bool m_isPresented = false;
    QPointer<QQmlComponent> m_sheet;
    QPointer<QQuickWindow> m_parentWindow;
    QPointer<QQuickWindow> m_window;
    QString m_title;
    // What had the keyboard in the parent window as the sheet opened, and whether from the
    // keyboard (with a ring).
    QPointer<QQuickItem> m_opener;
    bool m_openerRinged = false;
    QMetaObject::Connection m_ringReturn;
};
