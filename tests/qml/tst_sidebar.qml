import QtQuick
import QtTest
import Korvan

TestCase {
    name: "sidebar"
    function test_loads() { verify(Theme) }
}
