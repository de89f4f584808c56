#include "panels/UniversalOverlayController.h"

void UniversalOverlayController::show(const AppContext& context)
{
    m_currentContext = context;
    m_isVisible = true;
    emit isVisibleChanged();
}

void UniversalOverlayController::hide()
{
    m_currentContext.reset();
    m_isVisible = false;
    emit isVisibleChanged();
}
