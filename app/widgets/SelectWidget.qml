import QtQuick

// A drop-down selector: choosing an entry calls `changeHandler` with its value. Shows "select_hint"
// until the owner's value matches an entry.
SelectBox {
    objectName: "selectWidget"
    showOnly: false
    shownTitle: qsTr("select_hint")
}
