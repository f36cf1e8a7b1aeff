#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace KorvanZizo {

struct KorvanZizoFlowCall;
struct KorvanZizoNodeRun;

// What a node type does between node start and node finish: it reads the
// node and the call's state, fills the step detail and leaves an outcome, an
// error text for a failure, and any marks.
using KorvanZizoNodeHandler = std::function<void(KorvanZizoFlowCall &call, KorvanZizoNodeRun &node)>;

// Node type (exact, case-sensitive) -> handler. A type without a handler is
// unsupported and fails its node.
class KorvanZizoNodeHandlers
{
public:
    void insert(const QString &nodeType, KorvanZizoNodeHandler handler);
    const KorvanZizoNodeHandler *find(const QString &nodeType) const;
    bool isEmpty() const { return m_handlers.isEmpty(); }
    // Every type that has a handler, sorted.
    QStringList types() const;

    // The node families the engine has; each family adds its types here.
    static const KorvanZizoNodeHandlers &standard();

private:
    QHash<QString, KorvanZizoNodeHandler> m_handlers;
};

} // namespace KorvanZizo
