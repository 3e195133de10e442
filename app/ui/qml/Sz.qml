pragma Singleton
import QtQuick
import Plovera
import Plovera.Core

// The screen-size adaptation: lengths of the design scaled to the window's width or height.
QtObject {
    function w(v) { return v * Ui.scaleWidth }
    function h(v) { return v * Ui.scaleHeight }
    function r(v) { return v * Math.min(Ui.scaleWidth, Ui.scaleHeight) }
}
