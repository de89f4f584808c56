#pragma once

#include <QStringList>

#include "platform/SpeechOutput.h"

// A speech output that plays nothing: it notes each call as a line ("playNow http://a",
// "pause", "rate 1.5") and reports items started, finished or failed when a test says so.
class FakeSpeechOutput final : public SpeechOutput {
public:
    using SpeechOutput::SpeechOutput;

    void load(const QUrl& url) override { calls.append("load " + url.toString()); }
    void playNow(const QUrl& url) override { calls.append("playNow " + url.toString()); }
    void playNext(const QUrl& url) override { calls.append("playNext " + url.toString()); }
    void pause() override { calls.append("pause"); }
    void resume() override { calls.append("resume"); }
    void stop() override { calls.append("stop"); }
    void setRate(double rate) override { calls.append("rate " + QString::number(rate)); }
    double currentTime() const override { return time; }
    double duration() const override { return length; }

    void start(const QUrl& url) { emit itemStarted(url); }
    void finish(const QUrl& url) { emit itemFinished(url); }
    void fail(const QUrl& url, const QString& message = {}) { emit itemFailed(url, message); }

    QStringList calls;
    double time = 0;
    double length = 0;
};
