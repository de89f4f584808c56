#pragma once

// Whether the desktop's lock screen is up, as its services on D-Bus report it: logind's
// LockedHint of this session (system bus) and the screen saver's GetActive (session bus).
// A service that is missing or does not answer in time counts as "not locked".
class DBusSessionLock {
public:
    bool isLocked() const;

private:
    bool isLoginSessionLocked() const;
    bool isScreenSaverActive() const;
};
