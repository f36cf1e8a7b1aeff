import QtQuick
import QtTest
import Korvan

TestCase {
    name: "shells"
    function test_loads() { verify(Theme) }
}
