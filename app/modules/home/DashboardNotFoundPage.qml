import QtQuick
import Plovera
import Plovera.Core

// What "/dashboard" shows where no home screen is built for the system yet.
Rectangle {
    objectName: "dashboardNotFound"
    color: AppTheme.scaffoldBackground
    AppText {
        objectName: "notFoundText"
        anchors.centerIn: parent
        text: "Not found page"
        textStyle: AppTheme.headlineSmall
    }
}
