#pragma once

#include <QString>

// The process-wide notifications the application shell posts and observes.
namespace NotificationName {
// {"text": ...}: text the read hotkey took, for read-aloud.
inline const QString readSelectedText = QStringLiteral("readSelectedText");
// {"text": ...}: the clipboard text of "Paste and Read".
inline const QString pasteFromClipboard = QStringLiteral("pasteFromClipboard");
// {"contentId": ...}: a content id from a kelvora://read/<id> address.
inline const QString loadContent = QStringLiteral("loadContent");
} // namespace NotificationName
