#pragma once

#include <QString>

// Shows a file in the desktop's file manager: its folder opened with the file selected.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    // The desktop's file manager, for screens that reveal files where they are built.
    static FileRevealer& shared();
    // Asks for the file to be shown and returns at once; whether it exists is not checked.
    virtual void reveal(const QString& filePath) = 0;
};
