#pragma once

#include <QPointer>

#include "platform/AlertPresenter.h"

#include <QMessageBox>

class Theme;

// Alerts as message boxes: application-modal, above other windows and activated, since a
// window manager may leave a window of a program in the background behind the others. They
// take the program's appearance, light or dark, and follow it while shown. Texts wrap, a word
// too long for a line (a file's path) inside itself, so that the box always fits on the screen
// and shows the whole text.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // Widest a line of the message or the informative text is drawn, in pixels.
    static constexpr int maximumLineWidth = 480;
    // Most lines one word wraps over; the middle of a longer word (a name thousands of
    // characters long) is elided, or the box would grow taller than any screen.
    static constexpr int maximumWordLines = 8;

    explicit MessageBoxAlertPresenter(const Theme& theme);

    void present(const Alert& alert, std::function<void(int)> answered) override;
    // The box on screen, if any; the last one shown.
    QMessageBox* current() const { return m_current; }

private:
    const Theme& m_theme;
    QPointer<QMessageBox> m_current;
};
