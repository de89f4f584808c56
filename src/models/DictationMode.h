#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// A way of rewriting a transcript. An empty system prompt means the transcript is kept as said.
struct DictationMode {
    QString id;
    QString name;
    QString systemPrompt;
    bool isBuiltIn = false;

    bool operator==(const DictationMode&) const = default;

    // The three modes that come with the program, in order; "default" is the fallback mode.
    static const QList<DictationMode>& builtInModes();

    // All four keys are required, with their JSON types.
    static std::optional<DictationMode> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};
