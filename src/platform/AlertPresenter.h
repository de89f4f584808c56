#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Modal alerts in front of everything: a message, a longer informative text and buttons. The
// texts are plain: nothing in them is read as markup.
class AlertPresenter {
public:
    enum class Style { informational, warning };
    struct Alert {
        Style style = Style::informational;
        QString message;
        QString informativeText;
        // Left to right as the reader meets them; the first is the default.
        QStringList buttons;
    };

    virtual ~AlertPresenter() = default;
    // Shows `alert` and returns at once; `answered` gets the index of the button that closed it
    // (-1 when it was closed otherwise).
    virtual void present(const Alert& alert, std::function<void(int)> answered) = 0;
};
