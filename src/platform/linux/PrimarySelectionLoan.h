#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <optional>
#include <xcb/xcb.h>

#include "foundation/Scheduler.h"
#include "platform/Pasteboard.h"

// The PRIMARY selection borrowed as the paste channel of a terminal that pastes only PRIMARY
// (Shift+Insert in xterm). PRIMARY is the user's own selection, so it is given back once the
// terminal has read the text, which shows as its request for a text target, or after a time
// limit when no request comes. What was selected before is offered again (by this program, as
// its owner is gone); with nothing selected before, nobody holds PRIMARY afterwards. A new
// selection the user makes meanwhile is left alone. The clipboard keeps the pasted text, as
// after any paste.
class PrimarySelectionLoan final : public QObject, private QAbstractNativeEventFilter {
public:
    // A terminal reads PRIMARY as soon as it handles the paste key; this only bounds how long a
    // selection stays borrowed when the key went nowhere.
    static constexpr int giveBackLimitMs = 5000;

    // Its timers run on the shared scheduler of the moment, like the service that pastes.
    PrimarySelectionLoan(Pasteboard& clipboard, Pasteboard& primary);
    ~PrimarySelectionLoan() override;

    // Puts the clipboard's text on PRIMARY. While already lent, the text changes and what is
    // given back stays the user's.
    void lend();
    // Gives PRIMARY back at once; nothing happens when it is not lent.
    void giveBack();
    bool isLent() const { return m_saved.has_value(); }

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    void giveBackAfter(qint64 delayMs);
    void cancelGiveBack();

    Pasteboard& m_clipboard;
    Pasteboard& m_primary;
    // What PRIMARY offered before the loan; set while lent.
    std::optional<Pasteboard::Contents> m_saved;
    std::optional<Scheduler::TimerId> m_giveBack;
    // The targets a terminal asks for when it inserts the text.
    QList<xcb_atom_t> m_textTargets;
};
