#pragma once

#include "platform/DesktopAccessibility.h"

// A desktop whose trust, focus and selection the test sets.
class FakeDesktopAccessibility final : public DesktopAccessibility {
public:
    bool isProcessTrusted() const override
    {
        ++trustChecks;
        return trusted;
    }
    TrustProblem trustProblem() const override { return trusted ? TrustProblem::None : problem; }
    std::optional<FocusedApplication> focusedApplication() const override { return application; }
    bool hasFocusedElement() const override { return focusedElement; }
    std::optional<QString> selectedText() const override { return selection; }
    std::optional<QString> highlightedText() const override { return highlight; }
    bool isSessionLocked() const override { return locked; }
    bool isKeyboardGrabbed() const override { return grabbed; }

    bool trusted = true;
    // What an untrusted desktop says is missing.
    TrustProblem problem = TrustProblem::NoXTest;
    std::optional<FocusedApplication> application = FocusedApplication{QStringLiteral("Editor"), 4242};
    bool focusedElement = true;
    std::optional<QString> selection;
    // What the application in front shows highlighted to assistive technology.
    std::optional<QString> highlight;
    bool locked = false;
    bool grabbed = false;
    mutable int trustChecks = 0;
};
