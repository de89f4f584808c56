#pragma once

#include "app/Desktop.h"
#include "support/FakeHotkeyRegistrar.h"
#include "support/FakePasteboard.h"
#include "support/FakeSoundPlayer.h"

// A desktop made of fakes for the application shell.
struct TestDesktop {
    FakePasteboard pasteboard;
    FakeHotkeyRegistrar hotkeys;
    FakeSoundPlayer sounds;

    Desktop desktop() { return Desktop{pasteboard, hotkeys, sounds}; }
};
