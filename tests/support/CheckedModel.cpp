#include "support/CheckedModel.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// How many CheckedModels are alive, and the handler that was installed before the first of them.
int checkedModels = 0;
QtMessageHandler outerHandler = nullptr;

void failOnModelWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The tester reports through its own logging category.
    if (type != QtDebugMsg && type != QtInfoMsg && qstrcmp(context.category, "qt.modeltest") == 0)
        ADD_FAILURE() << "QAbstractItemModelTester: " << message.toStdString();
    if (outerHandler)
        outerHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

CheckedModel::FailingOnWarnings::FailingOnWarnings()
{
    if (checkedModels++ == 0)
        outerHandler = qInstallMessageHandler(failOnModelWarnings);
}

CheckedModel::FailingOnWarnings::~FailingOnWarnings()
{
    if (--checkedModels == 0)
        qInstallMessageHandler(outerHandler);
}
