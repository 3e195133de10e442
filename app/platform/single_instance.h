#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// Keeps a second copy of the program from running. The first process listens on a local socket of
// the instance name; a later one hands it its arguments as a JSON array of texts and exits.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(QString name, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is the first: it now listens for later ones. False when another
    // instance took `arguments`; the caller must then exit at once, writing nothing.
    bool acquire(const QStringList& arguments);
    bool isPrimary() const { return m_server != nullptr; }

    // Hands `arguments` to a running instance; answers whether one received them.
    static bool sendToRunning(const QString& name, const QStringList& arguments, int timeoutMs = 1000);

Q_SIGNALS:
    // A later process started with these arguments (on the user-interface thread).
    void argumentsReceived(const QStringList& arguments);

private:
    void onConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};
