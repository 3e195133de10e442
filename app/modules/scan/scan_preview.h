#pragma once

#include "app/modules/scan/code_scanner.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Draws a scanner's latest picture as a scene-graph texture: scaled to the item's width (cropped
// above and below when the picture is taller) or fitted whole and centred.
class ScanPreview : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CodeScanner* scanner READ scanner WRITE setScanner NOTIFY scannerChanged)
    Q_PROPERTY(bool fitWidth READ fitWidth WRITE setFitWidth NOTIFY fitWidthChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)
public:
    explicit ScanPreview(QQuickItem* parent = nullptr);

    CodeScanner* scanner() const { return m_scanner; }
    void setScanner(CodeScanner* scanner);
    bool fitWidth() const { return m_fitWidth; }
    void setFitWidth(bool on);
    bool hasFrame() const { return m_scanner && !m_scanner->frame().isNull(); }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

Q_SIGNALS:
    void scannerChanged();
    void fitWidthChanged();
    void hasFrameChanged();

private:
    QPointer<CodeScanner> m_scanner;
    QMetaObject::Connection m_connection;
    bool m_fitWidth = true;
    bool m_hadFrame = false;
    bool m_frameDirty = false;
};
