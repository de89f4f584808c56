#pragma once

#include <QList>
#include <functional>

#include "platform/SyntheticKeyboard.h"

// Records the shortcuts sent; `onPost` plays the application in front answering one.
class FakeSyntheticKeyboard final : public SyntheticKeyboard {
public:
    bool postCommandShortcut(KeyCode key) override
    {
        if (!sends)
            return false;
        posted.append(key);
        if (onPost)
            onPost(key);
        return true;
    }

    QList<KeyCode> posted;
    // False plays an application in front without the shortcut.
    bool sends = true;
    std::function<void(KeyCode key)> onPost;
};
