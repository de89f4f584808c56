#pragma once

#include <QList>
#include <functional>
#include <memory>

#include "platform/ReaderWindows.h"

// Reader windows that only record what was asked of them. A test closes one from its title bar
// with `closeFromTitleBar`.
class FakeReaderWindows final : public ReaderWindows {
public:
    struct Record {
        Options options;
        std::function<void()> onClose;
        bool orderedOut = false;
        bool released = false;
        // How many menus, cards and panels lie over the text; each Escape closes one.
        int piecesOpen = 0;
    };

    std::unique_ptr<ReaderWindow> create(FocusReaderController&, std::function<void()> onClose,
                                         const Options& options) override
    {
        auto record = std::make_shared<Record>(Record{options, std::move(onClose)});
        records.append(record);
        return std::make_unique<Window>(record);
    }
    bool applicationHasFocus() const override { return hasFocus; }
    bool popupHasKeyboard() const override { return false; }

    void closeFromTitleBar() { records.last()->onClose(); }

    QList<std::shared_ptr<Record>> records;
    bool hasFocus = false;

private:
    class Window final : public ReaderWindow {
    public:
        explicit Window(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
        ~Window() override { m_record->released = true; }
        void orderOut() override { m_record->orderedOut = true; }
        bool closeTopmost() override
        {
            if (m_record->piecesOpen == 0)
                return false;
            --m_record->piecesOpen;
            return true;
        }

    private:
        std::shared_ptr<Record> m_record;
    };
};
