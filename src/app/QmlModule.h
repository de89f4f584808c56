#pragma once

// Registers the program's QML module ("import Kelvora") with the QML type system. Every
// process that loads the program's QML calls it once before creating an engine; later calls
// do nothing.
void registerKelvoraQmlModule();

class QQmlEngine;
// The one engine of the program's windows and panels, made on first use and kept until the
// process ends.
QQmlEngine& applicationQmlEngine();
