#pragma once

// Makes sure nothing this test process started outlives it, however it ends.
//
// A helper it started (the local backend, xclip, another application's window) inherits its
// standard output; if the test process crashes with such a helper still running, CTest keeps
// waiting for the end of that output and reports a timeout minutes later instead of the crash.
// A small watcher process, forked here, waits for this process to end and then kills every
// process that carries this process's mark in its environment.
//
// Call first thing in main, while the process has a single thread.
void endLeftoverProcessesAtExit();
