#pragma once

#include "app/modules/diagnosis/diagnosis_run.h"

#include <QtQml/qqmlregistration.h>

class ControllerRegistry;

// "/diagnosis": the mobile diagnosis screen. Creating it reads the versions and starts the first
// run; each visit of the route has a fresh controller.
class DiagnosisController : public DiagnosisRun {
    Q_OBJECT
public:
    explicit DiagnosisController(QObject* parent = nullptr) : DiagnosisRun(Layout::Mobile, parent) {}
    void onInit() override;
};

// The route's binding, and the view's own registration when it is shown without the route.
class DiagnosisBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Registers the controller lazily for the route.
    static void bind(ControllerRegistry& registry);
    // The registered controller; one is registered first when none is.
    Q_INVOKABLE QObject* controller();
};
