// Qt Quick Test runner of the shared controls.
#include "QmlTestSetup.h"

#include <QtQuickTest>

class QmlCommonTestSetup : public QmlTestSetup {
    Q_OBJECT
public:
    QmlCommonTestSetup()
        : QmlTestSetup(QStringLiteral(VALTOR_QML_ARTEFACT_DIR), QStringLiteral(VALTOR_QML_REFERENCE_DIR)) {}
};

QUICK_TEST_MAIN_WITH_SETUP(qml_common, QmlCommonTestSetup)

#include "QmlTestMain.moc"
