import QtQuick

// Calls received by the recording doubles, in order, as {name, args, at}.
QtObject {
    property var calls: []

    function add(name, args) {
        calls = calls.concat([{ name: name, args: Array.from(args || []), at: Date.now() }])
    }
    function clear() { calls = [] }
    function named(name) { return calls.filter(function(call) { return call.name === name }) }
    function count(name) { return named(name).length }
    function last(name) {
        const found = named(name)
        return found.length > 0 ? found[found.length - 1] : null
    }
    function names() { return calls.map(function(call) { return call.name }) }
}
