/*
 * Holds the layout's state behind change-guarded setters and passes the work on to the objects
 * that do it. The burst's flag lives in the confetti object, whose signal is forwarded, so there
 * is no second copy to keep in step. A preview starts in showPreview, which stores the item
 * together with its clock reading; the two reading actions take the item, close the preview and
 * hand the item on.
 */
#include "views/AppLayout.h"

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "views/MainView.h"

AppLayout::AppLayout(QObject* parent)
    : AppLayout(Scheduler::shared(), parent)
{
}

AppLayout::AppLayout(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_confetti(new ConfettiView(scheduler, this))
{
    connect(m_confetti, &ConfettiView::isActiveChanged, this, &AppLayout::showConfettiChanged);
}

void AppLayout::setAuth(AuthService* auth)
{
    if (m_auth == auth)
        return;
    // Cuts the old service's link to this object, or its later user changes would still announce a
    // new profile here.
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (m_auth)
        connect(m_auth, &AuthService::userChanged, this, &AppLayout::profileChanged);
    emit authChanged();
    // The letter is read through the service, so swapping services can change it although neither
    // service's user did.
    emit profileChanged();
}

void AppLayout::setShowNotifications(bool show)
{
    if (m_showNotifications == show)
        return;
    m_showNotifications = show;
    emit showNotificationsChanged();
}

QString AppLayout::profileLetter(const QString& email)
{
    return Text::prefix(email, 1).toUpper();
}

QString AppLayout::profileLetter() const
{
    return hasProfileLetter() ? profileLetter(*m_auth->user()->email) : QString();
}

bool AppLayout::hasProfileLetter() const
{
    // Each test guards the next dereference, and profileLetter relies on all three before it reads
    // the e-mail.
    return m_auth && m_auth->user() && m_auth->user()->email;
}

QString AppLayout::sidebarToggleHelp(bool showLibrary)
{
    return showLibrary ? QStringLiteral("Collapse Sidebar") : QStringLiteral("Expand Sidebar");
}

void AppLayout::celebrate()
{
    closeNotifications();
    // The flag is raised only when the delay ends, so a burst still running then is left as it is.
    m_scheduler.schedule(celebrateDelayMs, this, [this] { setShowConfetti(true); });
}

void AppLayout::setRoot(MainView* root)
{
    if (m_root == root)
        return;
    m_root = root;
    emit rootChanged();
}

QVariant AppLayout::previewItemVariant() const
{
    return m_previewItem ? QVariant::fromValue(*m_previewItem) : QVariant();
}

QString AppLayout::previewTitle() const
{
    return m_previewItem ? m_previewItem->title.value_or(QStringLiteral("Untitled")) : QString();
}

void AppLayout::showPreview(const ContentItem& item, const QDateTime& now)
{
    m_previewItem = item;
    m_previewNow = now;
    emit previewItemChanged();
}

void AppLayout::showPreview(const QVariant& item, const QDateTime& now)
{
    if (item.canConvert<ContentItem>())
        showPreview(item.value<ContentItem>(), now.isValid() ? now : Scheduler::shared().now());
}

void AppLayout::closePreview()
{
    if (!m_previewItem)
        return;
    m_previewItem.reset();
    emit previewItemChanged();
}

ContentPreviewSheet* AppLayout::makePreviewSheet() const
{
    if (!m_previewItem)
        return nullptr;
    return ContentPreviewSheet::create(*m_previewItem, m_root ? m_root->store() : nullptr, m_previewNow);
}

void AppLayout::playPreviewItem()
{
    if (!m_previewItem)
        return;
    // A copy is needed: closePreview resets the optional that a reference would point into.
    // Without a root view the preview just closes.
    const ContentItem item = *m_previewItem;
    closePreview();
    if (m_root)
        m_root->readContent(item);
}

void AppLayout::readPreviewItemInCalmMode()
{
    if (!m_previewItem)
        return;
    const ContentItem item = *m_previewItem;
    closePreview();
    m_calmMode.openInCalmMode(item);
}
