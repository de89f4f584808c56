#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The application in front: its name, and the identifier the context actions know it by (empty
// for an application they have nothing particular for).
struct AppInfo {
    QString name = QStringLiteral("Unknown");
    QString bundleId;

    bool operator==(const AppInfo&) const = default;
};

// One selected message of a mail client, each field trimmed.
struct EmailContent {
    QString subject;
    QString sender;
    QString body;

    bool operator==(const EmailContent&) const = default;
};

// The kind of context, with the page address, the document path or the message subject it was
// found through.
class ContextType {
public:
    enum Kind { browser, pdf, email, textSelection, clipboard, empty };

    static ContextType browserPage(const QUrl& url) { return ContextType(browser, url, {}); }
    static ContextType pdfDocument(const QString& path) { return ContextType(pdf, {}, path); }
    static ContextType emailMessage(const QString& subject) { return ContextType(email, {}, subject); }
    ContextType(Kind kind = empty) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // The page address of `browser`.
    const QUrl& url() const { return m_url; }
    // The path of `pdf`, the subject of `email`.
    const QString& text() const { return m_text; }
    // The case name, with the value in parentheses where there is one: "browser(https://a.org/)".
    QString description() const;

    bool operator==(const ContextType&) const = default;

private:
    ContextType(Kind kind, const QUrl& url, const QString& text) : m_kind(kind), m_url(url), m_text(text) {}

    Kind m_kind;
    QUrl m_url;
    QString m_text;
};

// What the frontmost application shows, as found by one detection.
struct AppContext {
    AppInfo frontmostApp;
    std::optional<QString> selectedText;
    std::optional<QUrl> browserURL;
    std::optional<QString> documentPath;
    std::optional<EmailContent> emailContent;
    ContextType contextType;
    // The application is a known browser, PDF viewer or mail client and what it shows could not
    // be read.
    bool needsPermission = false;
};
