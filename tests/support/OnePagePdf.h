/*
 * Assembles a small PDF as one byte string, linking catalog, page tree, page and content stream by
 * object number.
 */
#pragma once

#include <QByteArray>

// A one-page PDF whose content stream shows `text`.
inline QByteArray pdfShowing(const QByteArray& text)
{
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    // /Length counts the stream's bytes, 31 plus those of `text`: "Hi" gives 33.
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n"
           "4 0 obj << /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
        + "\nendstream\nendobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}
