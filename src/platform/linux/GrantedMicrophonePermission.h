#pragma once

#include "platform/MicrophonePermission.h"

// Linux desktops do not gate the microphone per application: access is always granted.
class GrantedMicrophonePermission final : public MicrophonePermission {
public:
    Status authorizationStatus() const override { return Status::Authorized; }
    void requestAccess(std::function<void(bool granted)> completion) override { completion(true); }
};
