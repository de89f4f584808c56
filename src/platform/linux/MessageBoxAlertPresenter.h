#pragma once

#include <QPointer>

#include "platform/AlertPresenter.h"

#include <QMessageBox>

// Alerts as message boxes: application-modal, above other windows and activated, since a
// window manager may leave a window of a program in the background behind the others. Texts
// wrap, and words too long for a line are elided, so that the box always fits on the screen.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // Widest a word of the message or the informative text is drawn, in pixels.
    static constexpr int maximumLineWidth = 480;

    void present(const Alert& alert, std::function<void(int)> answered) override;
    // The box on screen, if any; the last one shown.
    QMessageBox* current() const { return m_current; }

private:
    QPointer<QMessageBox> m_current;
};
