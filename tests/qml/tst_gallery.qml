import QtQuick
import QtTest
import Korvan

TestCase {
    name: "gallery"
    function test_loads() { verify(Theme) }
}
