import QtQuick
import QtTest
import Korvan

TestCase {
    name: "menubutton"
    function test_loads() { verify(Theme) }
}
