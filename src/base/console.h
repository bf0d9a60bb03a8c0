// Console layer: every line the program prints goes through here, so the batch
// tool can send it elsewhere and the tests can capture it.
#pragma once

#include <cstdio>

#include "base/config.h"

namespace gs {

// Trace switches. Their start values are fixed at build time (GS_TRACE).
extern thread_local GS_CONSTINIT int trcKey, trcWork, trcSphere, trcCylinder, trcCone, trcCuboid;
extern thread_local GS_CONSTINIT int sgnTrace;
void init_TraceSwitches();  // build-time values; sgnTrace is set by the start-up

void set_ConsoleStream(std::FILE* f);  // nullptr: discard all console text
std::FILE* console_stream();
void con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Pauses: wait for one key on the console without echo. Without a terminal on
// standard input they return at once (with 0).
int pause();
int pauseKey(char c);
void pauseUntil(char c);  // pauseKey(c) again until c itself is typed

// Told true right before a pause blocks on the console and false once it has its
// key, so that a window can say what the program waits for. nullptr: nobody.
using PauseHook = void (*)(bool waiting);
void set_PauseHook(PauseHook fn);

}  // namespace gs
