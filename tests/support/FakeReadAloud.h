#pragma once

#include <QCoro/QCoroTask>

#include "app/ReadAloudEffects.h"
#include "services/InstantTTSService.h"
#include "support/FakeSpeechOutput.h"

// A read-aloud engine on fake outputs whose speech requests answer at once, all with the same
// address: for screens and menus that follow a read rather than hear it.
struct FakeReadAloud {
    static QCoro::Task<QUrl> answerAtOnce(QString, std::optional<QString>, std::optional<VoiceSettings>)
    {
        co_return QUrl(QStringLiteral("http://backend/speech.wav"));
    }

    InstantTTSService engine;
    FakeSpeechOutput reads;
    FakeSpeechOutput previews;
    ReadAloudEffects effects{engine, reads, previews, &answerAtOnce};
};
