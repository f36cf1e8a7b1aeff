#pragma once

// For tests only: a function the message handler calls while it holds the
// log lock, to raise messages from inside the guarded file work.
namespace KorvanLoggingTesting {
void setInsideLockHook(void (*hook)());
}
