#include "platform/linux/MessageBoxAlertPresenter.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Lines wrap between words; a word wider than a line (a name thousands of characters long) is
// elided, or the box would grow wider than any screen.
QString elidedWords(const QString& text, const QFontMetrics& metrics)
{
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString result = text;
    QRegularExpressionMatchIterator words = word.globalMatch(text);
    QList<QRegularExpressionMatch> matches;
    while (words.hasNext())
        matches.prepend(words.next());
    // From the end, so that earlier positions stay valid.
    for (const QRegularExpressionMatch& match : matches) {
        if (metrics.horizontalAdvance(match.captured()) > MessageBoxAlertPresenter::maximumLineWidth)
            result.replace(match.capturedStart(), match.capturedLength(),
                           metrics.elidedText(match.captured(), Qt::ElideMiddle, MessageBoxAlertPresenter::maximumLineWidth));
    }
    return result;
}

} // namespace

void MessageBoxAlertPresenter::present(const Alert& alert, std::function<void(int)> answered)
{
    auto* box = new QMessageBox(alert.style == Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("Kelvora"), QString());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    const QFontMetrics metrics(box->font());
    box->setText(elidedWords(alert.message, metrics));
    box->setInformativeText(elidedWords(alert.informativeText, metrics));
    // Once more: the informative text's label exists only now. Plain text would not wrap.
    box->setTextFormat(Qt::PlainText);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QLatin1String("qt_msgbox_")) && !label->text().isEmpty())
            label->setWordWrap(true);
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
