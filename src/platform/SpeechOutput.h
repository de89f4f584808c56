#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Speech playback: a queue of audio addresses played one after the other without a gap, at a
// rate that keeps the voice's pitch. An item is named by its address.
//
// Positions are media time: the seconds of the item's own audio, whatever the rate. Every item
// that is played reports itemStarted and then exactly one of itemFinished or itemFailed;
// stop() ends the items quietly.
class SpeechOutput : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts fetching and decoding `url` now, so that playing it later starts at once.
    virtual void load(const QUrl& url) = 0;
    // Plays `url` from its start, dropping whatever played or waited, and ends a pause.
    virtual void playNow(const QUrl& url) = 0;
    // Plays `url` right after the last item queued, with no gap; at once when nothing plays.
    virtual void playNext(const QUrl& url) = 0;
    // Holds the sound where it is; nothing is lost.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops and forgets every item.
    virtual void stop() = 0;
    // The speed factor, the pitch kept: 1 is normal. A rate that is not finite and above 0
    // is taken as 1.
    virtual void setRate(double rate) = 0;

    // Seconds into the item that is sounding.
    virtual double currentTime() const = 0;
    // Length of the item that is sounding, in seconds; 0 while unknown.
    virtual double duration() const = 0;

signals:
    void itemStarted(const QUrl& url);
    void itemFinished(const QUrl& url);
    // `message` says why when the decoder knows; it is empty otherwise.
    void itemFailed(const QUrl& url, const QString& message);
};
