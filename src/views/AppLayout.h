#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "foundation/Scheduler.h"
#include "models/ContentItem.h"
#include "services/AuthService.h"
#include "views/CalmModeOpener.h"
#include "views/ConfettiView.h"

#include "views/MainView.h"
#include "views/library/ContentPreviewSheet.h"

// The signed-in window's own view state: the notifications popover, the confetti burst and the
// profile button's label. Each appearance of the layout builds a fresh one, so these start over
// after signing out and in; the page and the sidebar's width belong to the root view.
class AppLayout : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLayoutModel)
    Q_PROPERTY(AuthService* auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool showNotifications READ showNotifications WRITE setShowNotifications NOTIFY showNotificationsChanged)
    Q_PROPERTY(bool showConfetti READ showConfetti WRITE setShowConfetti NOTIFY showConfettiChanged)
    Q_PROPERTY(ConfettiView* confetti READ confetti CONSTANT)
    Q_PROPERTY(QString profileLetter READ profileLetter NOTIFY profileChanged)
    Q_PROPERTY(bool hasProfileLetter READ hasProfileLetter NOTIFY profileChanged)
    // The root view whose listen handler plays a previewed item.
    Q_PROPERTY(MainView* root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(bool showsPreview READ showsPreview NOTIFY previewItemChanged)
    Q_PROPERTY(QVariant previewItem READ previewItemVariant NOTIFY previewItemChanged)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewItemChanged)

public:
    static constexpr qint64 celebrateDelayMs = 200;

    explicit AppLayout(QObject* parent = nullptr);
    AppLayout(Scheduler& scheduler, QObject* parent = nullptr);

    AuthService* auth() const { return m_auth; }
    void setAuth(AuthService* auth);

    bool showNotifications() const { return m_showNotifications; }
    void setShowNotifications(bool show);
    bool showConfetti() const { return m_confetti->isActive(); }
    void setShowConfetti(bool show) { m_confetti->setIsActive(show); }
    ConfettiView* confetti() const { return m_confetti; }

    // The e-mail's first character upper-cased; empty for an empty e-mail.
    QString profileLetter() const;
    // False without a user or without an e-mail: the button shows the person symbol instead.
    bool hasProfileLetter() const;
    static QString profileLetter(const QString& email);

    MainView* root() const { return m_root; }
    void setRoot(MainView* root);
    void setCalmModeOpener(CalmModeOpener opener) { m_calmMode = std::move(opener); }

    bool showsPreview() const { return m_previewItem.has_value(); }
    const std::optional<ContentItem>& previewItem() const { return m_previewItem; }
    QVariant previewItemVariant() const;
    // The previewed item's title, or "Untitled".
    QString previewTitle() const;
    // The preview tells the item's age as of `now`, the clock reading of the list it came from.
    void showPreview(const ContentItem& item, const QDateTime& now);
    // From QML: the item a page handed over as a variant; anything else is ignored. Without a
    // reading, the age is told as of the clock now.
    Q_INVOKABLE void showPreview(const QVariant& item, const QDateTime& now = {});
    Q_INVOKABLE void closePreview();
    // The preview sheet's own model for the previewed item; null when nothing is previewed.
    Q_INVOKABLE ContentPreviewSheet* makePreviewSheet() const;
    // The preview sheet's Listen: closes the preview, then the root view plays the item.
    Q_INVOKABLE void playPreviewItem();
    // The preview sheet's "Read in Calm Mode": closes the preview and opens the reader on the
    // item's text (its clean text, or the raw text where cleaning left nothing).
    Q_INVOKABLE void readPreviewItemInCalmMode();

    // The sidebar toggle's help text for the sidebar's current width.
    Q_INVOKABLE static QString sidebarToggleHelp(bool showLibrary);

    Q_INVOKABLE void toggleNotifications() { setShowNotifications(!m_showNotifications); }
    Q_INVOKABLE void closeNotifications() { setShowNotifications(false); }
    // The popover's celebrate button: closes the popover at once, the burst follows shortly.
    Q_INVOKABLE void celebrate();

signals:
    void authChanged();
    void showNotificationsChanged();
    void showConfettiChanged();
    void profileChanged();
    void rootChanged();
    void previewItemChanged();

private:
    Scheduler& m_scheduler;
    QPointer<AuthService> m_auth;
    bool m_showNotifications = false;
    ConfettiView* m_confetti;
    QPointer<MainView> m_root;
    std::optional<ContentItem> m_previewItem;
    QDateTime m_previewNow;
    CalmModeOpener m_calmMode;
};
