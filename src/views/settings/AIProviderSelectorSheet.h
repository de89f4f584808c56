#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

class AppSettings;

// The AI assistant chooser: a click stores the provider and closes the sheet, the selected one
// too; every other way out changes nothing.
class AIProviderSelectorSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AIProviderSelectorSheetModel)
    QML_UNCREATABLE("made by the sheet that opens it")
    // The stored text; an unknown stored text reads as the settings' fallback.
    Q_PROPERTY(QString selectedProvider READ selectedProvider NOTIFY selectedProviderChanged)
    Q_PROPERTY(QStringList providers READ providers CONSTANT)

public:
    explicit AIProviderSelectorSheet(AppSettings& settings, QObject* parent = nullptr);

    QString selectedProvider() const;
    static QStringList providers();

    Q_INVOKABLE void choose(const QString& provider);

signals:
    void selectedProviderChanged();
    void dismiss();

private:
    AppSettings& m_settings;
};
