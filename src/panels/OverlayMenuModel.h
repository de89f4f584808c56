#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <optional>

#include "models/AppContext.h"
#include "panels/MenuItem.h"

class UniversalActionService;

// What the context overlay's menu shows and does: the rows chosen from the context in front,
// the header that names it, the excerpt of the selection, and the selection moved by the keys
// and the pointer. The view only draws it.
class OverlayMenuModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool hasContext READ hasContext NOTIFY contextChanged)
    Q_PROPERTY(QString contextIcon READ contextIcon NOTIFY contextChanged)
    Q_PROPERTY(QString contextLabel READ contextLabel NOTIFY contextChanged)
    Q_PROPERTY(QString excerpt READ excerpt NOTIFY contextChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, IconRole, TitleRole, ShortcutRole, IsDisabledRole, IsSeparatorRole,
                IsSelectedRole, IsHoveringRole };

    // What the menu asks of the overlay around it and of the rest of the program.
    struct Host {
        std::function<void()> hide;
        std::function<void()> resetDismissTimer;
        // Explains how to let Kelvora read the application of that name.
        std::function<void(const QString&)> enableAccess;
    };

    // Characters of the selection the excerpt shows.
    static constexpr int excerptLength = 60;

    OverlayMenuModel(UniversalActionService* actionService, Host host, QObject* parent = nullptr);

    // Rebuilds the rows for `context` (nothing: no context), the selection on row 0, no row
    // under the pointer.
    void setContext(const std::optional<AppContext>& context);
    const std::optional<AppContext>& context() const { return m_context; }

    // The rows for `context`; their actions call `service`, when given.
    static QList<MenuItem> menuItems(const std::optional<AppContext>& context, UniversalActionService* service,
                                     const std::function<void(const QString&)>& enableAccess = {});
    const QList<MenuItem>& items() const { return m_items; }

    bool hasContext() const { return m_context.has_value(); }
    QString contextIcon() const;
    QString contextLabel() const;
    QString excerpt() const;
    int selectedIndex() const { return m_selectedIndex; }
    int hoveredIndex() const { return m_hoveredIndex.value_or(-1); }
    bool isProcessing() const;

    // Up (-1) and Down (+1) among the rows that can be chosen, round the end.
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void executeSelectedItem();
    // The header's close button.
    Q_INVOKABLE void close();
    // The pointer: a click on a row, entering and leaving one.
    Q_INVOKABLE void clickRow(int row);
    Q_INVOKABLE void enterRow(int row);
    Q_INVOKABLE void leaveRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contextChanged();
    void selectionChanged();
    void isProcessingChanged();

private:
    void setSelection(int selected, std::optional<int> hovered);
    void run(int row);

    QPointer<UniversalActionService> m_actionService;
    Host m_host;
    std::optional<AppContext> m_context;
    QList<MenuItem> m_items;
    int m_selectedIndex = 0;
    std::optional<int> m_hoveredIndex;
};
