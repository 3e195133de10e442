import QtQuick

// A drop-down selector: choosing an entry calls `changeHandler` with its value. Shows "请选择"
// until the owner's value matches an entry.
SelectBox {
    objectName: "selectWidget"
    showOnly: false
    shownTitle: "请选择"
}
