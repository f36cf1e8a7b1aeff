#pragma once

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// ui.parse and ui.find: one read of the phone's interface tree each, the
// elements (all, or those meeting every selector condition) as "data.items".
void addUiTreeNodes(KorvanZizoNodeHandlers &table);

} // namespace KorvanZizo
