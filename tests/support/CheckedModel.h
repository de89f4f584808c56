#pragma once

#include <QAbstractItemModelTester>

// Wraps an item model in QAbstractItemModelTester for its lifetime: every change the model
// announces (inserts, moves, removes, data changes) is checked as it happens, and each
// inconsistency fails the running test. Declare it after the model, so that it ends first.
class CheckedModel {
public:
    explicit CheckedModel(QAbstractItemModel* model)
        : m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

private:
    // Turns the tester's warnings into test failures while any CheckedModel lives.
    struct FailingOnWarnings {
        FailingOnWarnings();
        ~FailingOnWarnings();
    };

    FailingOnWarnings m_failing; // before the tester, whose first checks run in its constructor
    QAbstractItemModelTester m_tester;
};
