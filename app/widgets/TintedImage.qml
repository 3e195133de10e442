import QtQuick
import Plovera
import Plovera.Core

// An asset image ("assets/images/...") painted in `tint`, or shown as drawn when `tint` is unset.
Image {
    property string asset
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    source: asset === "" ? "" : (tinted ? Ui.tinted(asset, tint) : Ui.asset(asset))
    // Decoded at the size it is drawn in the screen's pixels: a sharp picture on every screen, and
    // no more memory or decoding than that.
    sourceSize.width: Math.max(1, Math.round(width * Screen.devicePixelRatio))
    sourceSize.height: Math.max(1, Math.round(height * Screen.devicePixelRatio))
    fillMode: Image.PreserveAspectFit
    smooth: true
}
