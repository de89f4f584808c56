#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <system_error>

// File-system steps shared by the stores that keep one file per record.
//
// What the program writes holds the user's data (settings, transcripts, notes): its files are
// readable by the user alone (0600), and the folders it creates too (0700).
namespace Files {

// Whether `name` can stand for one file inside a folder: not empty, no "/", no NUL, and not
// "." or "..". Text read from a file becomes part of a path only when it passes.
bool isSafeFileName(const QString& name);

// Whether `name` ends in ".json" exactly (case-sensitive) after a stem: ".json" alone has no
// extension, and "x.JSON" is not one of ours.
bool hasJsonExtension(const QString& name);

// Creates `path` and its missing parents, each new one with mode 0700; an existing folder is
// no error and keeps its mode. On failure, `error` (when given) says why.
bool makeFolder(const QString& path, QString* error = nullptr);

// The names of the regular files directly in `folder` (hidden ones included, no recursion,
// symbolic links followed), sorted by name so that the order does not depend on the file
// system. Nothing, with `error` set, when the folder cannot be listed.
std::optional<QStringList> listFiles(const QString& folder, QString* error = nullptr);

// Writes `bytes` to a temporary file beside `path` ("<name>.saving-XXXXXX", mode 0600, locked
// while it is written), flushes it to the disk and only then renames it over `path`, so that a
// reader, a crash or a power cut leaves either the old file or the whole new one. A full,
// read-only or failing disk is reported, never hidden: on failure the old file stays as it was,
// the temporary file is gone, and `error` says why. A symbolic link at `path` is written
// through, to the file it names.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes, from `folder` and its subfolders, the temporary files that writes cut short (a crash,
// a kill, a power cut) left behind: "<name>.saving-XXXXXX", and "<name>.json.XXXXXX" of earlier
// versions. The file of a write still running (in another instance of the program) stays, and so
// does a copy someone named that way with a word or a date ("defaults.json.backup"). The number
// of files removed.
int removeLeftoverSaves(const QString& folder);
// Whether `name` is that of such a temporary file.
bool isLeftoverSaveName(const QString& name);

// Renames each regular file directly in `folder` whose name starts with `prefix` but is not
// valid UTF-8: no text names such a file, so nothing could open, keep or remove it. Its new
// name is `nameFor` the time of its last change and the extension its old name ends with (".wav",
// or empty when the old one has no readable extension); a name already taken is asked for again
// a millisecond later (a thousand times at most), and no file is ever replaced. The number of files renamed.
int giveReadableNames(const QString& folder, const QString& prefix,
                      const std::function<QString(const QDateTime& lastModified, const QString& extension)>& nameFor);

// Whether `a` and `b` name one and the same file (after symbolic links).
bool sameFile(const QString& a, const QString& b);

// Makes `linkPath` a second name of the file at `path` (a hard link, after symbolic links),
// replacing what was there. On failure (a file system without hard links) `error` says why,
// and what was at `linkPath` is gone unless it could not be removed.
bool link(const QString& path, const QString& linkPath, QString* error = nullptr);

// Creates `path`, after its missing parents, as a folder that only its owner may enter (0700);
// a folder already there is made so. On failure, `error` (when given) says why.
bool makePrivateFolder(const QString& path, QString* error = nullptr);
// The same, with the system's own reason for a failure in `code` (a read-only disk: EROFS).
bool makePrivateFolder(const QString& path, std::error_code& code);

// Removes what `folder` holds, subfolders with their contents when `subfolders` is true, else
// everything but the folders. Entries go by the names the file system has for them, which need
// not be valid UTF-8. False when something could not be removed.
bool removeContents(const QString& folder, bool subfolders);

} // namespace Files
