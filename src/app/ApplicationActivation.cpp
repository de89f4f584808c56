#include "app/ApplicationActivation.h"

#include <QGuiApplication>
#include <QWindow>

ApplicationActivation::ApplicationActivation(QObject* parent) : QObject(parent)
{
    if (!qGuiApp)
        return;
    m_isActive = isUserWindow(QGuiApplication::focusWindow());
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ApplicationActivation::focusWindowChanged);
}

bool ApplicationActivation::isUserWindow(const QWindow* window)
{
    return window && window->type() != Qt::ToolTip && !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

// The keys going to a panel leave the state as it was: the user has not moved to or from one
// of our windows.
void ApplicationActivation::focusWindowChanged(QWindow* window)
{
    if (window && !isUserWindow(window))
        return;
    const bool active = window != nullptr;
    if (std::exchange(m_isActive, active) == active)
        return;
    emit applicationStateChanged(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
}
