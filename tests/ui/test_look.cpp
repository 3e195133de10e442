/*
 * Checks the app's text table and its lookup, the language list and the stored language choice,
 * and the theme's mode and its per-system colours and fonts. init gives every test fresh in-memory
 * preferences, clears the device-locale and system-dark providers and resets the current system
 * kind, so a language or theme saved by one test does not reach the next. The text tests call
 * I18nTranslations and Translations::lookup with an explicit locale name, so they do not depend on
 * the current locale. The language tests go through the Translations singleton and its stored
 * language. The theme tests drive the AppTheme singleton, whose colours follow both its dark flag
 * and the current Os kind.
 */
#include "app/base/platform/os_kind.h"
#include "app/base/platform/platform.h"
#include "app/core/languages/i18n_translations.h"
#include "app/core/languages/language.h"
#include "app/core/languages/translations.h"
#include "app/core/theme/app_theme.h"
#include "test_env.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

class TestLook : public QObject {
    Q_OBJECT
private slots:
    void init() {
        Platform::setPreferences(std::make_shared<MemoryPreferences>());
        // initLocaleUsesStoredThenDevice and themeMode install their own providers and leave them
        // set, so both are emptied here before each test.
        Translations::setDeviceLocaleProvider({});
        AppTheme::setSystemDarkProvider({});
        Os::resetCurrent();
    }

    void tableHasEveryKeyOnceInBothLocales() {
        const QStringList keys = I18nTranslations::keys();
        // The table holds exactly 254 keys, and building a set from them catches a key listed
        // twice, since a duplicate would make the set smaller than 254.
        QCOMPARE(keys.size(), 254);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 254);
        // keys() keeps a fixed order, checked here by its first and last entries.
        QCOMPARE(keys.first(), "language");
        QCOMPARE(keys.last(), "a11y_qr_code");
        // Every key needs a non-empty text in both zh_CN and en_US, and a failure prints the key
        // that lacks one.
        for (const QString& key : keys) {
            QVERIFY2(!I18nTranslations::text("zh_CN", key).isEmpty(), qPrintable(key));
            QVERIFY2(!I18nTranslations::text("en_US", key).isEmpty(), qPrintable(key));
        }
    }

    // Texts are compared character for character, so the fullwidth exclamation mark in the English
    // "Failed！" and the fullwidth brackets in "（本机）" must be kept exactly.
    void givenTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("password error")
            << "login_password_error" << QString::fromUtf8("密码错误！") << "Wrong password!";
        QTest::newRow("copied") << "login_copied" << QString::fromUtf8("已复制到剪贴板！")
                                << "Copied to clipboard!";
        QTest::newRow("connecting") << "home_connectting" << QString::fromUtf8("正在连接...")
                                    << "Connectting...";
        QTest::newRow("failed fullwidth")
            << "login_failed" << QString::fromUtf8("失败！") << QString::fromUtf8("Failed！");
        QTest::newRow("local") << "home_local" << QString::fromUtf8("（本机）") << "(Local)";
        QTest::newRow("unavailable") << "set_unavailable" << QString::fromUtf8("不可用") << "unavailable";
    }
    void givenTexts() {
        QFETCH(QString, key);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QCOMPARE(Translations::lookup(key, "zh_CN"), zh);
        QCOMPARE(Translations::lookup(key, "en_US"), en);
    }

    // The messages whose Chinese words are given keep them exactly in Chinese and have an English
    // text of their own (no Chinese character in it).
    void fixedChineseMessages_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("zh");
        const QList<std::pair<const char*, const char*>> rows = {
            {"login_qiv_register_failed", "向 qiv 注册设备失败"},
            {"login_sign_empty", "请输入签名反馈的密钥"},
            {"login_sign_invalid", "参数异常"},
            {"scan_key_empty", "请输入设备密钥"},
            {"scan_key_invalid", "参数有误"},
            {"scan_signed_copy_tip", "签名成功，请将签名结果复制到辅设备"},
            {"account_pwd_empty", "请输入密码"},
            {"account_pwd_wrong", "密码错误！"},
            {"passcode_title", "输入密码以签名授权"},
            {"select_hint", "请选择"},
            {"wc_auth_data_error", "wc 数据异常，授权失败！"},
            {"wc_copied", "已复制"},
            {"wc_desktop_scan", "暂不支持桌面端扫码功能"},
            {"debug_copy", "复制"},
            {"debug_sign_first", "请先sign再复制"},
            {"debug_copied", "已复制到剪切板！"},
        };
        // Each key doubles as the row name. The keys are ASCII, so fromLatin1 reads them, while
        // the Chinese texts need fromUtf8.
        for (const auto& [key, zh] : rows)
            QTest::newRow(key) << QString::fromLatin1(key) << QString::fromUtf8(zh);
    }
    void fixedChineseMessages() {
        QFETCH(QString, key);
        QFETCH(QString, zh);
        QCOMPARE(Translations::lookup(key, "zh_CN"), zh);
        const QString en = Translations::lookup(key, "en_US");
        // lookup returns an unknown key unchanged (see lookupFallbacks), so an English text equal
        // to the key means the en_US entry is missing.
        QVERIFY(en != key);
        // \p{Han} matches any CJK ideograph, and the static keeps one compiled pattern for all
        // rows.
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        QVERIFY2(!en.contains(han), qPrintable(en));
    }

    // The messages whose English words are given keep them exactly in English and have a Chinese
    // text of their own.
    void fixedEnglishMessages_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("en");
        QTest::newRow("empty") << "login_mnemonic_empty"
                               << "mnemonic cannot be empty";
        QTest::newRow("character") << "login_mnemonic_char"
                                   << "Invalid character";
        QTest::newRow("count") << "login_mnemonic_count"
                               << "Mnemonic must have at exactly 12 or 24 words";
        QTest::newRow("invalid") << "login_mnemonic_invalid"
                                 << "Invalid mnemonic";
        QTest::newRow("order") << "login_mnemonic_order"
                               << "Invalid order";
        QTest::newRow("passcode confirm") << "passcode_confirm_title"
                                          << "Confirm your passcode";
        QTest::newRow("passcode set-up") << "passcode_setup_tip"
                                         << "Provide passcode that we will use to secure your account data";
        QTest::newRow("passcode mismatch") << "passcode_mismatch"
                                           << "Passcodes didn't match, please try again";
    }
    void fixedEnglishMessages() {
        QFETCH(QString, key);
        QFETCH(QString, en);
        // Only the English wording is fixed here. The Chinese text passes as long as it holds at
        // least one Han character.
        QCOMPARE(Translations::lookup(key, "en_US"), en);
        static const QRegularExpression han(QStringLiteral("\\p{Han}"));
        QVERIFY(Translations::lookup(key, "zh_CN").contains(han));
    }

    void textsWithLineBreaksAndSpaces() {
        // These texts carry layout in their characters: a line break inside, or a leading or
        // trailing space that must survive in the table.
        QVERIFY(Translations::lookup("login_info", "en_US").contains('\n'));
        QVERIFY(Translations::lookup("console_more_tip", "zh_CN").contains('\n'));
        QVERIFY(Translations::lookup("terms_service", "en_US").startsWith(' '));
        QVERIFY(Translations::lookup("service_go_to", "en_US").endsWith(' '));
        const QString hint = Translations::lookup("login_mnemonics_hint", "en_US");
        QVERIFY(hint.startsWith("Enter mnemonics, for example:\n"));
        // The example words stand as the restore page takes them: separated by single spaces.
        QCOMPARE(hint.section('\n', 1).split(' ').size(), 11);
        QVERIFY(!hint.section('\n', 1).contains(','));
    }

    void lookupFallbacks_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The rows trace the fallback order. An exact locale gets its own text, zh_TW gets the
        // zh_CN text by its language, fr_FR and en_GB get the English text, and an unknown key
        // comes back as the key itself.
        QTest::newRow("exact") << "zh_CN"
                               << "home_connected" << QString::fromUtf8("已连接");
        QTest::newRow("same language, other country") << "zh_TW"
                                                      << "home_connected" << QString::fromUtf8("已连接");
        QTest::newRow("other language") << "fr_FR"
                                        << "home_connected"
                                        << "Connected";
        QTest::newRow("english other country") << "en_GB"
                                               << "theme_dark"
                                               << "Dark";
        QTest::newRow("unknown key") << "zh_CN"
                                     << "no_such_key"
                                     << "no_such_key";
    }
    void lookupFallbacks() {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(Translations::lookup(key, locale), expected);
    }

    void languageJsonKeepsOrderAndNulls() {
        // An empty QString is written as "" while std::nullopt is written as null, and the keys
        // always appear in the fixed order title, languageCode, countryCode, subTitle, flag.
        Language l{"English", "en", QString("US"), QString(), QString()};
        QCOMPARE(l.toJsonText(),
                 R"({"title":"English","languageCode":"en","countryCode":"US","subTitle":"","flag":""})");
        Language bare{"x", "fr", std::nullopt, std::nullopt, std::nullopt};
        QCOMPARE(bare.toJsonText(),
                 R"({"title":"x","languageCode":"fr","countryCode":null,"subTitle":null,"flag":null})");
        // Reading back the written text must give an equal Language, so every field survives the
        // round trip.
        QCOMPARE(Language::fromJsonText(l.toJsonText()), l);
        // A document lacking the other fields, or text that is not JSON at all, gives an empty
        // result instead of a partly filled Language.
        QVERIFY(!Language::fromJsonText(R"({"title":"x"})"));
        QVERIFY(!Language::fromJsonText("not json"));
    }

    void languageListFollowsLocale() {
        // languageList builds its first entry ("default") in the current locale, so its title
        // follows updateLocale: "跟随系统" under zh_CN and "Follow System" under en_US.
        Translations::instance().updateLocale("zh", "CN");
        auto list = languageList();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].title, QString::fromUtf8("跟随系统"));
        QCOMPARE(list[0].languageCode, "default");
        QCOMPARE(list[1].title, QString::fromUtf8("中文简体"));
        QCOMPARE(list[2].countryCode.value(), "US");
        Translations::instance().updateLocale("en", "US");
        QCOMPARE(languageList()[0].title, "Follow System");
    }

    void initLocaleUsesStoredThenDevice() {
        // With nothing stored, initLocale takes the device provider's locale as it is, so zh_TW
        // stays zh_TW, and lookup then serves that locale the zh text "浅色".
        Translations::setDeviceLocaleProvider([] { return QLocale("zh_TW"); });
        QCOMPARE(Translations::nameOf(Translations::initLocale()), "zh_TW");
        QCOMPARE(Translations::lookup("theme_light", Translations::nameOf(Translations::initLocale())),
                 QString::fromUtf8("浅色"));
        // Saving the third list entry, the US one, takes precedence over the device locale.
        Translations::saveLanguage(languageList()[2]);
        QCOMPARE(Translations::nameOf(Translations::initLocale()), "en_US");
        QCOMPARE(Translations::currentLanguageCode(), "en");
        // Once the stored language is removed, getLanguage is empty and currentLanguageCode goes
        // back to the device locale's language, zh.
        QVERIFY(Translations::removeLanguage());
        QVERIFY(!Translations::getLanguage());
        QCOMPARE(Translations::currentLanguageCode(), "zh");
        // The legacy code iw is reported as he.
        Translations::setDeviceLocaleProvider([] { return QLocale("iw_IL"); });
        QCOMPARE(Translations::currentLanguageCode(), "he");
    }

    void localeSwitchNotifiesOnce() {
        // Starting from en_US makes the zh_CN call a real change. The repeated zh_CN call with the
        // same values must not emit again, so the spy sees exactly 1 signal.
        Translations::instance().updateLocale("en", "US");
        QSignalSpy spy(&Translations::instance(), &Translations::localeChanged);
        Translations::instance().updateLocale("zh", "CN");
        Translations::instance().updateLocale("zh", "CN");
        QCOMPARE(spy.count(), 1);
        // text without a locale uses the current one, which is now zh_CN.
        QCOMPARE(Translations::text("home_set"), QString::fromUtf8("设置"));
    }

    // stored is the saved theme value. Absent follows the system-dark provider, 1 gives dark and 2
    // gives light whatever the system is.
    void themeMode_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("absent follows dark system") << QVariant() << true << true;
        QTest::newRow("absent follows light system") << QVariant() << false << false;
        QTest::newRow("dark") << QVariant(1) << false << true;
        QTest::newRow("light on dark system") << QVariant(2) << true << false;
    }
    void themeMode() {
        QFETCH(QVariant, stored);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        if (stored.isValid())
            AppTheme::saveTheme(stored.toInt());
        AppTheme::setSystemDarkProvider([systemDark] { return systemDark; });
        // Putting the theme into the opposite state first proves that getLocalThemeModel set the
        // flag instead of leaving it as it was.
        AppTheme::instance().setDark(!dark);
        AppTheme::instance().getLocalThemeModel();
        QCOMPARE(AppTheme::instance().isDark(), dark);
    }

    void themeRolesPerSystem() {
        AppTheme& t = AppTheme::instance();
        // Colours depend on both the dark flag and Os::current. Linux counts as not desktop, so it
        // gets the grey scaffold over a white background, and Windows swaps that pair.
        Os::setCurrent(OsKind::Linux);
        t.setDark(false);
        QVERIFY(!t.isDesktop());
        QCOMPARE(t.scaffoldBackground(), QColor(0xFFE9ECEF));
        QCOMPARE(t.backgroundColor(), QColor(Qt::white));
        Os::setCurrent(OsKind::Windows);
        QVERIFY(t.isDesktop());
        QCOMPARE(t.scaffoldBackground(), QColor(Qt::white));
        QCOMPARE(t.backgroundColor(), QColor(0xFFE9ECEF));
        t.setDark(true);
        // In dark mode Windows uses 1C1C1C for the scaffold and 242424 for the background, while
        // Android below uses 151515 for the scaffold.
        QCOMPARE(t.scaffoldBackground(), QColor(0xFF1C1C1C));
        QCOMPARE(t.backgroundColor(), QColor(0xFF242424));
        // Headlines in dark mode are drawn at 0.8 opacity, not full opaque.
        QCOMPARE(t.headlineMedium().color.alphaF(), 0.8f);
        Os::setCurrent(OsKind::Android);
        QCOMPARE(t.scaffoldBackground(), QColor(0xFF151515));
        QCOMPARE(t.primaryColor(), QColor(0xFF6F7DFF));
        QCOMPARE(t.titleLarge().size, 36.0);
        QCOMPARE(t.titleLarge().weight, 700);
        QCOMPARE(t.textFontFamily(), "Noto Sans CJK SC");
        QCOMPARE(t.buttonFontFamily(), "Inter");
        // themeList offers 3 entries, and the third carries themeType 2, the same value themeMode
        // stores for light.
        QCOMPARE(t.themeList().size(), 3);
        QCOMPARE(t.themeList()[2].toMap().value("themeType").toInt(), 2);
    }
};

PLOVERA_TEST_GUI_MAIN(TestLook)
#include "test_look.moc"
