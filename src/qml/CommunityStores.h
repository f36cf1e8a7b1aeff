#pragma once

class AutoJsScriptStore;
class MacroManager;
class ScriptCommunity;

namespace KorvanQml {

// Lets the script community download into, and share from, the macro library
// and the AutoJS script folder. A macro travels as its profile file (the
// header and "events"); a script as its text.
void installCommunityStores(ScriptCommunity *community, MacroManager *macros, const AutoJsScriptStore *scripts);

} // namespace KorvanQml
