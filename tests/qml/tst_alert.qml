import QtQuick
import QtTest
import Korvan

TestCase {
    name: "alert"
    function test_loads() { verify(Theme) }
}
