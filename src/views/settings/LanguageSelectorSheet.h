#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

class AppSettings;

// The languages sheet: the auto-detect switch and the grid of languages. Every click is stored at
// once; opening and closing the sheet write nothing.
class LanguageSelectorSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LanguageSelectorSheetModel)
    QML_UNCREATABLE("made by the General page")
    Q_PROPERTY(bool autoDetect READ autoDetect WRITE setAutoDetect NOTIFY autoDetectChanged)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY autoDetectChanged)
    // Unknown stored codes count too: they are part of the stored set.
    Q_PROPERTY(QString countText READ countText NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedLanguages READ selectedLanguages NOTIFY selectionChanged)
    // Each entry: code, name, flag; the table's order.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    explicit LanguageSelectorSheet(AppSettings& settings, QObject* parent = nullptr);

    bool autoDetect() const;
    void setAutoDetect(bool value);
    QString descriptionText() const;
    QString countText() const;
    QStringList selectedLanguages() const;
    static QVariantList languages();

    // Removes the code from the stored set when it is there, else adds it; the last one may go.
    Q_INVOKABLE void toggleLanguage(const QString& code);

signals:
    void autoDetectChanged();
    void selectionChanged();

private:
    AppSettings& m_settings;
};
