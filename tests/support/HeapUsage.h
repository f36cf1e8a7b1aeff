#pragma once

#include <QtCore/QtGlobal>

// Bytes of heap the process holds live right now: what a test bounds when it
// says memory stays flat. Under the Address and Thread sanitizers this is the
// sanitizer allocator's own count, which leaves out the quarantine of freed
// blocks that makes the resident size grow there whatever the code does; in a
// plain build it is glibc's count of allocated bytes, mapped chunks included.
namespace KorvanTest {

qint64 liveHeapBytes();

} // namespace KorvanTest
