#include "test_env.h"
#include <QTest>
class TestAccounts : public QObject {
    Q_OBJECT
};
PLOVERA_TEST_MAIN(TestAccounts)
#include "test_accounts.moc"
