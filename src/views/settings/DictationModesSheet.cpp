/*
 * Builds the rows of the dictation modes list from the settings and sends clicks back to them by
 * row index. Changes return through the settings' signals, which make the view read again. The
 * editor opens in two steps: create or edit stores which mode it is for and raises a flag, then
 * makeEditor builds the model from what was stored.
 */
#include "views/settings/DictationModesSheet.h"

#include <QVariantMap>

#include "foundation/Text.h"
#include "models/AppSettings.h"
#include "views/settings/ModeEditorSheet.h"

namespace {

constexpr qsizetype kDescriptionLength = 50;

} // namespace

DictationModesSheet::DictationModesSheet(AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::dictationModesChanged, this, &DictationModesSheet::rowsChanged);
    connect(&m_settings, &AppSettings::activeDictationModeIdChanged, this, &DictationModesSheet::activeModeIdChanged);
}

QString DictationModesSheet::description(const QString& systemPrompt)
{
    if (systemPrompt.isEmpty())
        return QStringLiteral("Clean transcription with punctuation");
    return Text::truncated(systemPrompt, kDescriptionLength, u"...");
}

QString DictationModesSheet::iconName(const QString& modeId)
{
    // These ids are matched exactly, case included; a mode with another id gets the quote symbol.
    if (modeId == u"default")
        return QStringLiteral("waveform");
    if (modeId == u"email")
        return QStringLiteral("envelope");
    if (modeId == u"notes")
        return QStringLiteral("list.bullet");
    return QStringLiteral("text.quote");
}

QVariantList DictationModesSheet::rows() const
{
    QVariantList list;
    // The stored order is kept because select, edit and deleteMode use a row's position as the
    // index into the same list.
    for (const DictationMode& mode : m_settings.dictationModes()) {
        list.append(QVariantMap{{QStringLiteral("id"), mode.id},
                                {QStringLiteral("name"), Text::preview(mode.name)},
                                {QStringLiteral("description"), description(mode.systemPrompt)},
                                {QStringLiteral("icon"), iconName(mode.id)},
                                {QStringLiteral("isBuiltIn"), mode.isBuiltIn}});
    }
    return list;
}

QString DictationModesSheet::activeModeId() const
{
    return m_settings.activeDictationModeId();
}

std::optional<DictationMode> DictationModesSheet::modeAt(int index) const
{
    const QList<DictationMode> modes = m_settings.dictationModes();
    // With three modes, 0 to 2 are accepted while -1 and 3 give nothing, and the callers then do
    // nothing.
    if (index < 0 || index >= modes.size())
        return std::nullopt;
    return modes.at(index);
}

void DictationModesSheet::select(int index)
{
    if (const auto mode = modeAt(index))
        m_settings.setActiveDictationModeId(mode->id);
}

void DictationModesSheet::edit(int index)
{
    if (const auto mode = modeAt(index))
        presentEditor(mode);
}

void DictationModesSheet::deleteMode(int index)
{
    if (const auto mode = modeAt(index))
        m_settings.deleteDictationMode(*mode);
}

void DictationModesSheet::create()
{
    presentEditor(std::nullopt);
}

void DictationModesSheet::presentEditor(std::optional<DictationMode> mode)
{
    // Stored before the signal, since a view may call makeEditor as soon as it hears it. For a new
    // mode the empty value also clears the mode of an earlier edit.
    m_editingMode = std::move(mode);
    m_showModeEditor = true;
    emit showModeEditorChanged();
}

ModeEditorSheet* DictationModesSheet::makeEditor()
{
    auto* editor = new ModeEditorSheet(m_settings, m_editingMode);
    // The editor gets no parent here, so the QML engine's garbage collector is made responsible
    // for deleting it.
    QQmlEngine::setObjectOwnership(editor, QQmlEngine::JavaScriptOwnership);
    return editor;
}
