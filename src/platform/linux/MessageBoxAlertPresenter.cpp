#include "platform/linux/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include "theme/Theme.h"

namespace {

// An invisible place where a line may break: labels wrap only between words.
constexpr QChar lineBreak(0x200B);

// `word` with places to break it where it is wider than a line: after each "/" of a path, and
// between any two characters of a piece still too wide.
QString breakable(const QString& word, const QFontMetrics& metrics)
{
    static const QRegularExpression afterSlash(QStringLiteral("(?<=/)"));
    QStringList pieces = word.split(afterSlash, Qt::SkipEmptyParts);
    for (QString& piece : pieces) {
        if (metrics.horizontalAdvance(piece) <= MessageBoxAlertPresenter::maximumLineWidth)
            continue;
        QString spread;
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
        for (qsizetype start = 0, end = characters.toNextBoundary(); end > 0; start = end, end = characters.toNextBoundary())
            spread += (start > 0 ? QString(lineBreak) : QString()) + piece.mid(start, end - start);
        piece = spread;
    }
    return pieces.join(lineBreak);
}

// `text` as it is shown: a word wider than a line may break inside; one longer than a few lines
// loses its middle.
QString wrappable(const QString& text, const QFontMetrics& metrics)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    constexpr int widest = MessageBoxAlertPresenter::maximumLineWidth;
    QString result = text;
    QList<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator words = word.globalMatch(text); words.hasNext();)
        matches.prepend(words.next());
    // From the end, so that earlier positions stay valid.
    for (const QRegularExpressionMatch& match : matches) {
        QString shown = match.captured();
        if (metrics.horizontalAdvance(shown) <= widest)
            continue;
        shown = metrics.elidedText(shown, Qt::ElideMiddle, widest * MessageBoxAlertPresenter::maximumWordLines);
        result.replace(match.capturedStart(), match.capturedLength(), breakable(shown, metrics));
    }
    return result;
}

} // namespace

MessageBoxAlertPresenter::MessageBoxAlertPresenter(const Theme& theme) : m_theme(theme)
{
}

void MessageBoxAlertPresenter::present(const Alert& alert, std::function<void(int)> answered)
{
    auto* box = new QMessageBox(alert.style == Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("Kelvora"), QString());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setPalette(m_theme.widgetPalette());
    QObject::connect(&m_theme, &Theme::appearanceChanged, box, [box, &theme = m_theme] { box->setPalette(theme.widgetPalette()); });
    const QFontMetrics metrics(box->font());
    box->setText(wrappable(alert.message, metrics));
    box->setInformativeText(wrappable(alert.informativeText, metrics));
    // Once more: the informative text's label exists only now. Plain text would not wrap.
    box->setTextFormat(Qt::PlainText);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->objectName().startsWith(QLatin1String("qt_msgbox_")) || label->text().isEmpty())
            continue;
        label->setWordWrap(true);
        // A screen reader reads the text as written.
        label->setAccessibleName(QString(label->text()).remove(lineBreak));
    }
    QList<QAbstractButton*> buttons;
    for (const QString& text : alert.buttons)
        buttons.append(box->addButton(text, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = std::move(answered)] {
        if (answered)
            answered(int(buttons.indexOf(box->clickedButton())));
    });
    m_current = box;
    box->show();
    box->raise();
    box->activateWindow();
}
