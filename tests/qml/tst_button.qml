import QtQuick
import QtTest
import Korvan

TestCase {
    name: "button"
    function test_loads() { verify(Theme) }
}
