#include "test_env.h"
#include <QTest>
class TestSecrets : public QObject {
    Q_OBJECT
};
PLOVERA_TEST_MAIN(TestSecrets)
#include "test_secrets.moc"
