#pragma once

#include <QByteArray>
#include <QString>

// The text a simple PDF shows: the strings of the text operators (Tj, TJ, ', ") in its content
// streams, plain or Flate-compressed, one line per text block. Enough for the documents tests
// and developers upload; fonts with custom encodings read as whatever bytes they hold.
namespace PdfText {

bool isPdf(const QByteArray& bytes);
QString extract(const QByteArray& pdf);

} // namespace PdfText
