/*
 * Keeps its own copy of the updater's readiness, so the menu is notified only when that value
 * really flips.
 */
#include "app/CheckForUpdatesViewModel.h"

CheckForUpdatesViewModel::CheckForUpdatesViewModel(Updater& updater, QObject* parent)
    : QObject(parent), m_updater(&updater)
{
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::mirror);
    // Takes in the state the updater already has; the connection brings only later signals.
    mirror();
}

void CheckForUpdatesViewModel::checkForUpdates()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

void CheckForUpdatesViewModel::mirror()
{
    const bool can = m_updater && m_updater->canCheckForUpdates();
    if (can == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = can;
    emit canCheckForUpdatesChanged();
}
