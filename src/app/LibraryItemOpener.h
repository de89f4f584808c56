#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/ContentItem.h"

class APIService;
class ContentStore;
class FocusReaderController;

// Opens one library item, named by its id, in the calm reader, as the library's "Read in Calm
// Mode" does: from the items the library has loaded, else found on the backend page by page,
// with the reader's loading screen shown meanwhile. The reader's error screen says when the
// library holds no such item, when it has no text, or why the backend could not be asked.
class LibraryItemOpener : public QObject {
    Q_OBJECT

public:
    // Items asked of the backend at a time while looking for one.
    static constexpr qint64 lookupPageSize = 100;

    static LibraryItemOpener& shared();

    LibraryItemOpener(APIService& api, const ContentStore& store, FocusReaderController& reader,
                      QObject* parent = nullptr);

    QCoro::Task<> open(QString contentId);

private:
    std::optional<ContentItem> loadedItem(const QString& contentId) const;
    QCoro::Task<std::optional<ContentItem>> findOnBackend(QString contentId);
    void show(const ContentItem& item);
    void showError(const QString& message);

    APIService& m_api;
    const ContentStore& m_store;
    FocusReaderController& m_reader;
};
