#pragma once

namespace KorvanZizo {

class KorvanZizoNodeHandlers;

// data.object, data.array, data.arrayItem, data.arrayAppend, data.arrayInsert,
// data.arrayRemove, data.merge, data.contains, data.pick and data.length.
void addDataCollectionNodes(KorvanZizoNodeHandlers &table);

} // namespace KorvanZizo
