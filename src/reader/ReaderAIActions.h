#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

class FocusReaderController;
class Pasteboard;
class SoundPlayer;
class UrlOpener;

// Hands the text being read to an outside AI chat: in the browser, on the clipboard, or both.
// Each action reads the controller when it runs, so a refilled reader hands over its new text.
class ReaderAIActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each reader window is given its actions")

public:
    ReaderAIActions(FocusReaderController& controller, Pasteboard& pasteboard, SoundPlayer& sounds,
                    UrlOpener& opener, QObject* parent = nullptr);

    static constexpr qsizetype handOverLength = 12000;
    static constexpr qsizetype summaryLength = 8000;

    // "Article: <title>\n" and "Source: <address>\n" where known, a line feed, then the text's
    // first 12,000 characters.
    QString aiContext() const;

    Q_INVOKABLE void openInChatGPT();
    Q_INVOKABLE void openInClaude();
    Q_INVOKABLE void copyForAI();
    Q_INVOKABLE void summarizeWithAI();

private:
    void openChat(const QString& prompt);

    FocusReaderController& m_controller;
    Pasteboard& m_pasteboard;
    SoundPlayer& m_sounds;
    UrlOpener& m_opener;
};
