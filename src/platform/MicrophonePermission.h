#pragma once

#include <functional>

// The desktop's permission to record the microphone.
class MicrophonePermission {
public:
    enum class Status { NotDetermined, Restricted, Denied, Authorized };

    virtual ~MicrophonePermission() = default;
    virtual Status authorizationStatus() const = 0;
    // Asks for access; `completion` gets the answer, possibly on another thread.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
};
