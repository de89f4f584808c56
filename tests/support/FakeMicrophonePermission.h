#pragma once

#include <QList>

#include "platform/MicrophonePermission.h"

// A permission whose status the test sets; requests are held until the test answers them.
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    Status authorizationStatus() const override { return status; }
    void requestAccess(std::function<void(bool granted)> completion) override { pending.append(std::move(completion)); }

    // Answers every pending request, as the desktop would, and makes the answer the status.
    void answer(bool granted)
    {
        status = granted ? Status::Authorized : Status::Denied;
        for (const auto& completion : std::exchange(pending, {}))
            completion(granted);
    }

    Status status = Status::Authorized;
    QList<std::function<void(bool)>> pending;
};
