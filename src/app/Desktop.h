#pragma once

class HotkeyRegistrar;
class Pasteboard;
class SoundPlayer;

// The desktop facilities the application shell uses itself: the clipboard, system-wide
// hotkeys and feedback sounds. main() hands in the real ones; tests hand in fakes.
struct Desktop {
    Pasteboard& pasteboard;
    HotkeyRegistrar& hotkeys;
    SoundPlayer& sounds;
};
