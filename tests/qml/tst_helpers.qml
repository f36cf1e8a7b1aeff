import QtQuick
import QtTest
import Korvan

TestCase {
    name: "helpers"
    function test_loads() { verify(Theme) }
}
