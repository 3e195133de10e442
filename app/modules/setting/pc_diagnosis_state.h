#pragma once

#include "app/modules/diagnosis/diagnosis_run.h"

#include <QtQml/qqmlregistration.h>

// The state of the desktop settings' diagnosis sub-tab (`PcDiagnosisView`): created with the
// sub-tab, dropped with it. `init` reads the versions and starts the first run.
class PcDiagnosisState : public DiagnosisRun {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PcDiagnosisState(QObject* parent = nullptr) : DiagnosisRun(Layout::Desktop, parent) {}
    Q_INVOKABLE void init();
};
