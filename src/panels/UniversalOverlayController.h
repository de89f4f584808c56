#pragma once

#include <QObject>
#include <optional>

#include "models/AppContext.h"

// The context action panel shown beside the mouse. For now it keeps whether it is shown and
// for which context; the panel itself arrives with the floating panels.
class UniversalOverlayController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static UniversalOverlayController& shared();
    using QObject::QObject;

    bool isVisible() const { return m_isVisible; }
    const std::optional<AppContext>& currentContext() const { return m_currentContext; }

    void show(const AppContext& context);
    void hide();

signals:
    void isVisibleChanged();

private:
    bool m_isVisible = false;
    std::optional<AppContext> m_currentContext;
};
