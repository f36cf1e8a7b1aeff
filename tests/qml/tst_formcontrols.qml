import QtQuick
import QtTest
import Korvan

TestCase {
    name: "formcontrols"
    function test_loads() { verify(Theme) }
}
