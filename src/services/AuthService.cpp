#include "services/AuthService.h"

const QString AuthService::userDidChange = QStringLiteral("userDidChange");

AuthService::AuthService(QObject* parent) : QObject(parent) {}
