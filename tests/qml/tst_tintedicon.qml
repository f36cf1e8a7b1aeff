import QtQuick
import QtTest
import Korvan

TestCase {
    name: "tintedicon"
    function test_loads() { verify(Theme) }
}
