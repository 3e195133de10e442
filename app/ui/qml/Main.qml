import QtQuick
import QtQuick.Window

Window {
    id: root
    objectName: "mainWindow"
    width: 375
    height: 812
    visible: true
    title: "Plovera"
    color: "#ffffff"
}
