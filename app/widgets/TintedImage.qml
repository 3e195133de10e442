import QtQuick
import Plovera
import Plovera.Core

// An asset image ("assets/images/...") painted in `tint`, or shown as drawn when `tint` is unset.
Image {
    property string asset
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    source: asset === "" ? "" : (tinted ? Ui.tinted(asset, tint) : Ui.asset(asset))
    sourceSize.width: Math.max(1, Math.round(width * 3))
    sourceSize.height: Math.max(1, Math.round(height * 3))
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
}
