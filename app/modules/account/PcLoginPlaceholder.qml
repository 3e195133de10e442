import QtQuick
import Plovera
import Plovera.Core

// Stands for "/pc_login" until the desktop login window exists: a plain page with the logo, so
// that logout on a desktop has a page to return to.
Rectangle {
    objectName: "pcLoginPlaceholder"
    color: AppTheme.scaffoldBackground
    TintedImage {
        anchors.centerIn: parent
        width: 92
        height: 100
        asset: "assets/images/logo_plv_theme.png"
    }
}
