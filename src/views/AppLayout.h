#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "foundation/Scheduler.h"
#include "services/AuthService.h"
#include "views/ConfettiView.h"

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

private:
    Scheduler& m_scheduler;
    QPointer<AuthService> m_auth;
    bool m_showNotifications = false;
    ConfettiView* m_confetti;
};
