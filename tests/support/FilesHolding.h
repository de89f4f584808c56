#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

// The forms `text` takes in the program's files: as it is, and inside base64 (the settings file
// keeps the dictation history as base64 data) at each of the three places a run of bytes can
// start in it. A base64 form leaves out the characters that also depend on the bytes around it.
inline QList<QByteArray> storedForms(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QList<QByteArray> forms{bytes};
    for (int offset = 0; offset < 3; ++offset) {
        const QByteArray encoded = (QByteArray(offset, '\0') + bytes).toBase64(QByteArray::OmitTrailingEquals);
        const int mixedAtStart = offset > 0 ? 4 : 0;
        forms.append(encoded.mid(mixedAtStart, encoded.size() - mixedAtStart - 4));
    }
    return forms;
}

// Every file under `folders` (subfolders and hidden files included) that holds `text` in one of
// its stored forms; `text` must be long enough (a dozen bytes) for every form to say something.
inline QStringList filesHolding(const QString& text, const QStringList& folders)
{
    const QList<QByteArray> forms = storedForms(text);
    QStringList holding;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (std::any_of(forms.cbegin(), forms.cend(), [&](const QByteArray& form) { return bytes.contains(form); }))
                holding.append(file.fileName());
        }
    }
    return holding;
}
