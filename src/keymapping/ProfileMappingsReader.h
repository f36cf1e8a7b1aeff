#pragma once

class KeyMappingProfile;
class QJsonObject;

// Reading the layers and mappings of one stored profile object into a
// profile, in the layered form or the older flat form, with the fixes for
// older data. Used when profile files are loaded and profiles are imported.

// Fills the profile from the object; false for no profile or a refused object.
// Emits no change signal of the profile.
bool readProfileMappings(KeyMappingProfile *profile, const QJsonObject &object);

// A mouse-directed swipe is only valid on keyboard keys.
bool usesMouseDirectedSwipeOutsideKeyboard(const QJsonObject &object);

// The two skill-stick behaviours need a game-controller stick input.
bool usesSkillStickWithoutGamepadStick(const QJsonObject &object);

// Turns the retired "mouseRelease" mappings of each layer into the release
// binding of its Mouse Look mappings that have none, and removes them.
// True when the profile changed; emits no signal.
bool migrateMouseReleaseMappings(KeyMappingProfile *profile);
