#pragma once

#include <QString>
#include <optional>

// The desktop's clipboard as the program uses it: plain text in, plain text out.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The clipboard's plain text, or nothing when it holds no text.
    virtual std::optional<QString> string() const = 0;
    virtual void setString(const QString& text) = 0;
};
