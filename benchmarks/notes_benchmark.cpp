#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "services/NotesService.h"

namespace {

Note note(int i)
{
    Note note;
    note.id = Text::newUuidText();
    note.content = QStringLiteral("Note %1: the author argues that reading slowly, with a pen at hand, keeps more of an "
                                  "argument than two fast passes do. Check the figures on page 12 against the "
                                  "appendix, and compare the second chapter with last week's article on memory and "
                                  "attention before writing the summary for Friday.")
                       .arg(i);
    note.contentId = QStringLiteral("item-%1").arg(i % 50);
    note.contentTitle = QStringLiteral("How we read: notes on attention");
    note.sourceURL = QStringLiteral("https://example.com/articles/how-we-read-%1").arg(i % 50);
    note.createdAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * i);
    note.updatedAt = note.createdAt;
    return note;
}

// A data folder holding `count` saved notes, with the service's log lines silenced.
struct NotesFolder {
    explicit NotesFolder(int count)
    {
        NotesService writer(dir.path(), [](std::function<void()>) {});
        for (int i = 0; i < count; ++i)
            writer.saveNote(note(i));
    }
    ~NotesFolder() { Log::setSink(previousSink); }

    std::unique_ptr<NotesService> started() const
    {
        auto service = std::make_unique<NotesService>(dir.path());
        while (service->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return service;
    }

    Log::Sink previousSink = Log::setSink([](const QString&) {});
    QTemporaryDir dir;
};

// The background part of the start-up load: list, read, decode and sort every note file.
void BM_ReadNotesFolder(benchmark::State& state)
{
    const NotesFolder folder(int(state.range(0)));
    for (auto _ : state) {
        const auto notes = NotesService::readNotes(folder.dir.path() + QStringLiteral("/notes"), nullptr);
        if (!notes || notes->size() != state.range(0))
            state.SkipWithError("notes missing");
    }
}
BENCHMARK(BM_ReadNotesFolder)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// From the service's creation to its list on the main thread, with the index written.
void BM_StartUpToPublishedList(benchmark::State& state)
{
    const NotesFolder folder(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(folder.started());
}
BENCHMARK(BM_StartUpToPublishedList)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// What the reader's Add Note costs on the main thread: the file, then the list and its index.
void BM_SaveAndInsertNote(benchmark::State& state)
{
    const NotesFolder folder(int(state.range(0)));
    const auto service = folder.started();
    int i = 0;
    for (auto _ : state) {
        const Note added = note(++i);
        service->saveNote(added);
        service->insertNote(added);
    }
}
BENCHMARK(BM_SaveAndInsertNote)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A note card's delete: the file at once, the list and its index on the next turn.
void BM_DeleteNote(benchmark::State& state)
{
    const NotesFolder folder(int(state.range(0)));
    const auto service = folder.started();
    for (auto _ : state) {
        state.PauseTiming();
        const Note added = note(0);
        service->saveNote(added);
        service->insertNote(added);
        const qsizetype before = service->notes().size();
        state.ResumeTiming();
        service->deleteNote(added);
        while (service->notes().size() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_DeleteNote)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
