#pragma once

// Time limits of the tests, scaled for slow machines. One factor scales every
// limit: the environment variable KORVAN_TEST_TIME_FACTOR (a number of at
// least 1, 1 when unset; raise it for sanitizer builds or a loaded machine).
namespace KorvanTest {

double timeFactor();
// `ms` times the factor, rounded up.
int scaledMs(int ms);

} // namespace KorvanTest
