#pragma once

#include <QString>
#include <optional>

// The PDF file a local process shows, found in what it has open and, failing that, in the
// files it was started with. Several candidates are told apart by the window title, which
// names the file (or its whole path).
namespace ProcessDocuments {

std::optional<QString> pdfShownBy(qint64 processId, const QString& windowTitle);

} // namespace ProcessDocuments
