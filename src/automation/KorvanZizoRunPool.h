#pragma once

class QThreadPool;

namespace KorvanZizo {

// Runs at once the pool below lets start; far above any core count, since a
// run mostly waits on its phone and holds its thread for the whole run.
inline constexpr int kMaxConcurrentZizoRuns = 512;

// The threads of Zizo runs (the interface's runs and a phone's own runs). A
// pool of their own, so long or looping runs never take the global pool's
// threads from scans, adb work and tools. Lives until the process exits.
QThreadPool *zizoRunThreadPool();

} // namespace KorvanZizo
