#pragma once

#include <QList>
#include <functional>

#include "platform/SyntheticKeyboard.h"

// Records the shortcuts sent; `onPost` plays the application in front answering one.
class FakeSyntheticKeyboard final : public SyntheticKeyboard {
public:
    void postCommandShortcut(KeyCode key) override
    {
        posted.append(key);
        if (onPost)
            onPost(key);
    }

    QList<KeyCode> posted;
    std::function<void(KeyCode key)> onPost;
};
