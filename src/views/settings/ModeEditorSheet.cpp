/*
 * Edits a private copy of a mode's name and prompt and hands the result to the settings on
 * confirm(). Whether a mode was given at construction decides the titles and whether confirm()
 * updates or adds.
 */
#include "views/settings/ModeEditorSheet.h"

#include <QUuid>

#include "foundation/Text.h"
#include "models/AppSettings.h"

ModeEditorSheet::ModeEditorSheet(AppSettings& settings, std::optional<DictationMode> mode, QObject* parent)
    : QObject(parent), m_settings(settings), m_mode(std::move(mode))
{
    // Reads the member, since the parameter has already been moved from.
    if (m_mode) {
        m_name = m_mode->name;
        m_systemPrompt = m_mode->systemPrompt;
    }
}

QString ModeEditorSheet::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void ModeEditorSheet::setName(const QString& value)
{
    // An unchanged value emits nothing, which keeps two-way QML bindings from looping.
    if (value == m_name)
        return;
    m_name = value;
    emit nameChanged();
}

void ModeEditorSheet::setSystemPrompt(const QString& value)
{
    if (value == m_systemPrompt)
        return;
    m_systemPrompt = value;
    emit systemPromptChanged();
}

QString ModeEditorSheet::title() const
{
    return m_mode ? QStringLiteral("Edit Mode") : QStringLiteral("New Mode");
}

QString ModeEditorSheet::confirmTitle() const
{
    return m_mode ? QStringLiteral("Save") : QStringLiteral("Create");
}

bool ModeEditorSheet::isBuiltIn() const
{
    return m_mode && m_mode->isBuiltIn;
}

bool ModeEditorSheet::canConfirm() const
{
    return !Text::trimmedSpaces(m_name).isEmpty();
}

bool ModeEditorSheet::confirm()
{
    // Repeats canConfirm()'s test, because QML can call this directly.
    const QString trimmed = Text::trimmedSpaces(m_name);
    if (trimmed.isEmpty())
        return false;
    // The id and the built-in flag are carried over unchanged. For a built-in mode the original
    // name is written back, whatever m_name holds by then; only its prompt can change.
    if (m_mode)
        m_settings.updateDictationMode(
            DictationMode{m_mode->id, m_mode->isBuiltIn ? m_mode->name : trimmed, m_systemPrompt, m_mode->isBuiltIn});
    else
        m_settings.addDictationMode(DictationMode{newId(), trimmed, m_systemPrompt, false});
    return true;
}
