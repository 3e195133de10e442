#pragma once

#include "app/base/platform/clock.h"
#include "app/routes/screen_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// "/menu" ("Debug"): one button per program operation, each run on its own with its result written
// to the debug output, and the manual signing tool (the main device signs a device key typed here
// with the user's account; the result is copied to the sub device).
class MenuController : public ScreenController {
    Q_OBJECT
    // The JSON text of the last signing result.
    Q_PROPERTY(QString result READ result NOTIFY resultChanged)
    // The device key to sign (hex).
    Q_PROPERTY(QString deviceKey READ deviceKey WRITE setDeviceKey NOTIFY deviceKeyChanged)
    Q_PROPERTY(QStringList entries READ entries CONSTANT)
public:
    // The keys of the page's toasts ("请输入设备密钥", "签名成功，请将签名结果复制到辅设备",
    // "请先sign再复制" and "已复制到剪切板！" in Chinese).
    static inline const char* const EnterKeyText = "scan_key_empty";
    static inline const char* const SignedText = "scan_signed_copy_tip";
    static inline const char* const SignFirstText = "debug_sign_first";
    static inline const char* const CopiedText = "debug_copied";
    // The built-in test mnemonic of "encrypt & decrypt" (BIP-39's published test words).
    static inline const char* const TestMnemonic =
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    static inline const char* const SampleUserkey =
        "02a1633cafcc01ebfb6d78e39f687a1f0995c62fc95f51ead10a02ee0be551b5dc";
    static inline const char* const SampleDeviceKey =
        "vrek_device_03b4c2a4b4e3f0f3c7a0d6e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6";
    static inline const char* const SampleEncryptedText =
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZH";
    static inline const char* const SampleExpiry = "2030-01-01 00:00:00";

    explicit MenuController(QObject* parent = nullptr);

    QString result() const { return m_result; }
    QString deviceKey() const { return m_deviceKey; }
    void setDeviceKey(const QString& key);
    // The buttons' labels above the signing tool, top to bottom.
    static QStringList entries();

    Q_INVOKABLE void press(const QString& entry);
    // The operation of the button `entry`; an unknown entry does nothing.
    QCoro::Task<void> run(QString entry);
    Q_INVOKABLE void sign();
    QCoro::Task<void> signFlow();
    Q_INVOKABLE void copyResult();

    QCoro::Task<void> wcDialog();
    void portInfo();
    QCoro::Task<void> testCenterVrekOperation();
    QCoro::Task<void> testQivOperation();
    QCoro::Task<void> balances();
    QCoro::Task<void> resetQivVrekData();
    QCoro::Task<void> setQivData();
    QCoro::Task<void> getQivData();
    QCoro::Task<void> encryptDecrypt();
    QCoro::Task<void> getIpRangeStep();
    QCoro::Task<void> getNetworkMap();

Q_SIGNALS:
    void resultChanged();
    void deviceKeyChanged();

private:
    QString m_result;
    QString m_deviceKey;
    SleepScope m_sleeps; // the delay of "wc dialog fo as" ends with the page
};

// `MenuView`'s accessor `c`: the registered controller, registering one when there is none.
class MenuControllerAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE QObject* controller() const;
};
