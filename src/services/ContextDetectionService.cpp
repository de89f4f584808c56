#include "services/ContextDetectionService.h"

QCoro::Task<AppContext> ContextDetectionService::detectContext()
{
    co_return AppContext{};
}
