#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "services/InstantTTSService.h"


// The bar over the bottom of the main window while something is read aloud, whoever started
// it: pause or resume, the beginning of the text, and close. It holds no state of its own.
class InstantPlayerView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(InstantPlayerViewModel)
    Q_PROPERTY(InstantTTSService* tts READ tts WRITE setTts NOTIFY changed REQUIRED)
    // Generating, speaking or paused.
    Q_PROPERTY(bool isShown READ isShown NOTIFY changed)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY changed)
    Q_PROPERTY(bool canTogglePause READ canTogglePause NOTIFY changed)
    // Empty when nothing is being read.
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)

public:
    static constexpr qsizetype previewCharacters = 60;

    using QObject::QObject;

    // The first 60 characters of `text`, with "..." when there are more.
    static QString previewOf(const QString& text);

    InstantTTSService* tts() const { return m_tts; }
    void setTts(InstantTTSService* tts);
    bool isShown() const;
    QString playPauseSymbol() const;
    bool canTogglePause() const;
    QString previewText() const;

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    QPointer<InstantTTSService> m_tts;
};
