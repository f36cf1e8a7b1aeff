import QtQuick
import QtTest
import Korvan

TestCase {
    name: "iconbutton"
    function test_loads() { verify(Theme) }
}
