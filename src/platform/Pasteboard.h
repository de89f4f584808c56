#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The desktop's clipboard: plain text, or the whole content in every format it is offered in.
class Pasteboard {
public:
    // Each format's type (a MIME type or the desktop's own name for it) with its bytes.
    using Contents = QList<std::pair<QString, QByteArray>>;

    virtual ~Pasteboard() = default;
    // The desktop's general clipboard, for screens that read it where they are built.
    static Pasteboard& general();
    // The clipboard's plain text, or nothing when it holds no text.
    virtual std::optional<QString> string() const = 0;
    virtual void setString(const QString& text) = 0;
    // Every format the clipboard's content is offered in; empty when the clipboard is empty.
    virtual Contents contents() const = 0;
    // One content offered in all of these formats.
    virtual void setContents(const Contents& contents) = 0;
    virtual void clearContents() = 0;
    // Puts back what `contents` gave earlier; an empty clipboard is let go, so that nobody
    // holds it, as before.
    void putBack(const Contents& saved)
    {
        if (saved.isEmpty())
            clearContents();
        else
            setContents(saved);
    }
};
