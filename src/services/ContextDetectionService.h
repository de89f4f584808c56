#pragma once

#include <QObject>
#include <QCoro/QCoroTask>

#include "models/AppContext.h"

// Describes the frontmost application for the context actions. For now it knows nothing of
// it; reading the frontmost window, its selection and its page arrives with the context actions.
class ContextDetectionService : public QObject {
    Q_OBJECT

public:
    static ContextDetectionService& shared();
    using QObject::QObject;

    // Never fails.
    QCoro::Task<AppContext> detectContext();
};
