#pragma once

#include <algorithm>

#include <QStringList>
#include <QUuid>

#include "models/AppSettings.h"

// Modes of the user's own, named `names`, added to the program's settings (the ones the settings
// window edits) for as long as this lives; when it goes, the modes are as it found them again:
// those added since are removed and those edited get their former name and prompt back.
class UserModes {
public:
    explicit UserModes(const QStringList& names, AppSettings& settings = AppSettings::shared())
        : m_settings(settings), m_before(settings.dictationModes())
    {
        for (const QString& name : names)
            m_settings.addDictationMode({QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name,
                                         QStringLiteral("Say it louder."), false});
    }
    ~UserModes()
    {
        const auto known = [&](const DictationMode& mode) {
            return std::any_of(m_before.cbegin(), m_before.cend(), [&](const DictationMode& was) { return was.id == mode.id; });
        };
        for (const DictationMode& mode : m_settings.dictationModes()) {
            if (!known(mode))
                m_settings.deleteDictationMode(mode);
        }
        for (const DictationMode& mode : m_before)
            m_settings.updateDictationMode(mode);
    }
    UserModes(const UserModes&) = delete;
    UserModes& operator=(const UserModes&) = delete;

private:
    AppSettings& m_settings;
    const QList<DictationMode> m_before;
};
