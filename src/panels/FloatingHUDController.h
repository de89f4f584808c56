#pragma once

#include <QObject>
#include <QString>

// The floating dictation and read-aloud panel; its window arrives with the panels. Until then it
// keeps only the state that the context actions drive.
class FloatingHUDController : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString generatingMessage READ generatingMessage WRITE setGeneratingMessage NOTIFY generatingMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    enum class State { Hidden, Generating, Error };
    Q_ENUM(State)

    static FloatingHUDController& shared();
    using QObject::QObject;

    State state() const { return m_state; }
    void setState(State state)
    {
        if (m_state == state)
            return;
        m_state = state;
        emit stateChanged();
    }
    QString generatingMessage() const { return m_generatingMessage; }
    void setGeneratingMessage(const QString& message)
    {
        if (m_generatingMessage == message)
            return;
        m_generatingMessage = message;
        emit generatingMessageChanged();
    }
    QString errorMessage() const { return m_errorMessage; }

    void showGenerating(const QString& message)
    {
        setGeneratingMessage(message);
        setState(State::Generating);
    }
    // Ends a generating pill whose work has finished; any other state is left alone.
    void hideProgress()
    {
        if (m_state == State::Generating)
            setState(State::Hidden);
    }
    // The error pill with its description, shown even when the panel was hidden.
    void showActionError(const QString& message)
    {
        if (m_errorMessage != message) {
            m_errorMessage = message;
            emit errorMessageChanged();
        }
        setState(State::Error);
    }

signals:
    void stateChanged();
    void generatingMessageChanged();
    void errorMessageChanged();

private:
    State m_state = State::Hidden;
    QString m_generatingMessage;
    QString m_errorMessage;
};
