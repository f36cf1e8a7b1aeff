#include "automation/KorvanZizoNodeHandlers.h"

#include "automation/KorvanZizoDataCollectionNodes.h"
#include "automation/KorvanZizoDataQueryNodes.h"
#include "automation/KorvanZizoDataTextNodes.h"
#include "automation/KorvanZizoFileStorageNodes.h"
#include "automation/KorvanZizoBranchNodes.h"
#include "automation/KorvanZizoCallNodes.h"
#include "automation/KorvanZizoFlowBoundaryNodes.h"
#include "automation/KorvanZizoActionNodes.h"
#include "automation/KorvanZizoHttpNodes.h"
#include "automation/KorvanZizoLlmNodes.h"
#include "automation/KorvanZizoUiTreeNodes.h"
#include "automation/KorvanZizoVisionNodes.h"

namespace KorvanZizo {

void KorvanZizoNodeHandlers::insert(const QString &nodeType, KorvanZizoNodeHandler handler)
{
    m_handlers.insert(nodeType, std::move(handler));
}

const KorvanZizoNodeHandler *KorvanZizoNodeHandlers::find(const QString &nodeType) const
{
    const auto it = m_handlers.constFind(nodeType);
    return it == m_handlers.constEnd() ? nullptr : &it.value();
}

QStringList KorvanZizoNodeHandlers::types() const
{
    QStringList names = m_handlers.keys();
    names.sort();
    return names;
}

const KorvanZizoNodeHandlers &KorvanZizoNodeHandlers::standard()
{
    // Built once; read-only afterwards, so concurrent runs share it safely.
    static const KorvanZizoNodeHandlers handlers = [] {
        KorvanZizoNodeHandlers table;
        addDataCollectionNodes(table);
        addDataQueryNodes(table);
        addDataTextNodes(table);
        addFileStorageNodes(table);
        addFlowBoundaryNodes(table);
        addBranchAndVariableNodes(table);
        addCallNodes(table);
        addVisionNodes(table);
        addUiTreeNodes(table);
        addActionNodes(table);
        addAssetNodes(table);
        addLlmNodes(table);
        return table;
    }();
    return handlers;
}

} // namespace KorvanZizo
