#pragma once

#include <QtCore/QString>

// Qt keyboard and mouse values in Android's terms: key codes of a US
// keyboard, meta state and button state. Pure functions without state.

// The Android key code of a Qt key (0 when it has none). Named keys give
// their code whatever the modifiers; the printable keys 0x20 to 0x7E only
// without Alt and Meta (Qt never uses 0x61 to 0x7A for keys).
int androidKeycodeForQtKey(int qtKey, int qtModifiers);
// The key and shift state that type a one-unit printable text on a US
// keyboard. Fails, leaving both outputs untouched, for a missing output, a
// text that is not one printable UTF-16 unit; clears both otherwise.
bool androidKeyForCharacter(const QString &text, int *keyCode, bool *shiftNeeded);
// The key of a Qt key code that is a shifted symbol (! " # ... ~); every
// other key clears both outputs and fails.
bool androidKeyForShiftedSymbolKey(int qtKey, int *keyCode, bool *shiftNeeded);
// True when a key event's text is one printable non-ASCII unit that no key
// types: the phone gets it as text.
bool shouldInjectKeyAsText(int qtKey, int qtModifiers, const QString &text);
int androidMetaStateForQtModifiers(int qtModifiers);
// Android and Qt share the mouse button bits 1, 2, 4, 8 and 16.
int androidButtonsForQtButtons(int qtButtons);
// One button, unchanged when it is exactly one of the five, else 0.
int androidButtonForQtButton(int qtButton);
