import QtQuick
import QtTest
import Korvan

TestCase {
    name: "tipicon"
    function test_loads() { verify(Theme) }
}
