#pragma once

#include <QAudioDevice>
#include <QMediaDevices>
#include <QString>
#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <utility>

// The test session's microphone that keeps real time (scripts/test-session.sh): it hears a
// steady 440 Hz tone as it is played, and silence while its player is stopped. Its name says
// nothing of its kind, so the recorder takes it for a headset and writes a 16 kHz WAV file.
// A pause is over by the end of the test, however it ends.
class PacedMicrophone {
public:
    static inline const QString id = QStringLiteral("paced");
    static constexpr int recordedRate = 16000;

    PacedMicrophone() : m_player(pid_t(qEnvironmentVariableIntValue("KELVORA_PACED_PLAYER_PID"))) {}
    ~PacedMicrophone() { resume(); }
    PacedMicrophone(const PacedMicrophone&) = delete;
    PacedMicrophone& operator=(const PacedMicrophone&) = delete;

    // Its player runs and Qt lists it.
    bool isReady() const
    {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        const auto isOurs = [](const QAudioDevice& input) { return input.id() == id.toUtf8(); };
        return m_player > 0 && ::kill(m_player, 0) == 0 && std::any_of(inputs.begin(), inputs.end(), isOurs);
    }
    void pause()
    {
        if (!m_paused && m_player > 0)
            m_paused = ::kill(m_player, SIGSTOP) == 0;
    }
    void resume()
    {
        if (std::exchange(m_paused, false))
            ::kill(m_player, SIGCONT);
    }

private:
    pid_t m_player;
    bool m_paused = false;
};
