/*
 * Holds every screen text as a row of key, Chinese text and English text in one static table. The
 * first lookup builds one hash per locale from the table. text picks the hash by the exact locale
 * name and returns an empty text for an unknown locale or key. The table order is kept for entries
 * and keys.
 */
#include "app/core/languages/i18n_translations.h"

#include <QHash>

namespace I18nTranslations {

namespace {

// clang-format off
const QList<Entry> kEntries = {
    {"language", "语言", "Language"},
    {"guide_title1", "您的私有网络", "Your private network"},
    {"guide_tip1", "使用Plovera将您的所有设备连接到一个安全的网络中。", "Connect all your devices into one secure network with Plovera."},
    {"guide_next", "下一步", "Next"},
    {"guide_title2", "掌握您的账户", "Own your account"},
    {"guide_tip2", "您的账户是一把只有您自己持有的去中心化密钥。", "Your account is a decentralised key that only you hold."},
    {"guide_title3", "访问您的服务", "Reach your services"},
    {"guide_tip3", "随时随地安全访问您设备上的服务。", "Visit the services on your devices safely, from anywhere."},
    {"guide_done", "开始使用", "Get started"},
    {"welcome", "欢迎使用", "Welcome"},
    {"plovera_tip", "Plovera将您的设备连接成一个私密、加密的网络。", "Plovera links your devices in a private, encrypted network."},
    {"authorized_login", "授权登录", "Authorized login"},
    {"create_account", "创建账户", "Create account"},
    {"restore_account", "恢复账户", "Restore account"},
    {"restore_account_tip", "使用助记词恢复您的账户", "Restore your account with its mnemonic"},
    {"login_info", "继续即表示您同意 Plovera 的\n", "By continuing you agree to the\n"},
    {"terms_service", " 服务条款 ", " Terms of Service "},
    {"and", "和", "and"},
    {"privacy_policy", " 隐私政策 ", " Privacy Policy "},
    {"of_plovera", "。", "of Plovera"},
    {"login_title", "登录", "Log in"},
    {"login_password", "密码", "Password"},
    {"login_password_hint", "请输入密码", "Enter your password"},
    {"login_password_error", "密码错误！", "Wrong password!"},
    {"login_security_code", "安全密码", "Security password"},
    {"login_security_tip", "此密码仅解锁本设备上的Plovera程序。", "This password will unlock your Plovera program on this device only."},
    {"login_security_hint", "请输入密码", "Enter a password"},
    {"login_confirm_password", "确认密码", "Confirm password"},
    {"login_security_hint_again", "请再次输入密码", "Enter the password again"},
    {"login_pwd_length_tip", "长度在6到16位之间。", "The length is between 6 and 16 bits."},
    {"login_pwd_inconsistent", "两次输入的密码不一致", "The passwords entered twice are inconsistent"},
    {"continue", "继续", "Continue"},
    {"login_scan_tip", "请使用主设备扫描二维码以授权此设备", "Scan the QR code with your main device to authorize this device"},
    {"login_key_auth", "密钥授权", "Key authorization"},
    {"login_key_auth_tip", "复制设备密钥并粘贴到您的主设备上 ", "Copy the device key and paste it on your main device "},
    {"login_scan_auth", "扫码授权", "Scan authorization"},
    {"login_refresh", "刷新", "Refresh"},
    {"login_copy_key", "复制密钥", "Copy key"},
    {"login_copied", "已复制到剪贴板！", "Copied to clipboard!"},
    {"login_copy_key_tip", "将此密钥发送到您的主设备以授权此设备。", "Send this key to your main device to authorize this device."},
    {"login_Sign_tip", "粘贴主设备生成的签名密钥", "Paste the signing key from your main device"},
    {"login_Sign_hint", "在此粘贴签名密钥", "Paste the signing key here"},
    {"finish", "完成", "Finish"},
    {"create_account_title", "创建新账户", "Create a new account"},
    {"login_set_pwd_sub", "设置本地密码", "Set a local password"},
    {"login_set_pwd_tip", "此密码用于保护本设备上的Plovera。", "This password protects Plovera on this device."},
    {"login_backup_title", "备份助记词", "Back up your mnemonic"},
    {"login_backup_tip", "请按顺序抄写这些单词并妥善保管，这是恢复账户的唯一方式。", "Write these words down in order and keep them safe. They are the only way to restore your account."},
    {"login_reveal_mnemonic", "显示助记词", "Reveal mnemonic"},
    {"login_reveal_mnemonic_tip", "请确保没有人在看您的屏幕", "Make sure no one is looking at your screen"},
    {"login_regenerate", "重新生成", "Regenerate"},
    {"login_manually_tip", "请手动抄写备份，不要截屏", "Back it up by hand; do not take screenshots"},
    {"login_copy_mnemonic", "复制助记词", "Copy mnemonic"},
    {"login_confirm_mnemonic", "确认助记词", "Confirm your mnemonic"},
    {"login_confirm_mnemonic_tip", "请按正确的顺序点击单词", "Tap the words in the right order"},
    {"login_congratulations", "恭喜！", "Congratulations!"},
    {"login_create_succ_tip", "您的账户已在本设备上就绪。\n请妥善保管助记词，之后可在“账户 > 安全”中再次查看。", "Your account is ready on this device.\nKeep your mnemonic safe; you can view it again under Account > Security."},
    {"login_bc_network", "正在准备网络", "Preparing the network"},
    {"login_bc_network_tip", "请耐心等待，仅需1-2分钟即可完成。", "Please be patient, it will be completed in just 1-2 minutes."},
    {"login_init_network", "初始化网络", "Initialize network"},
    {"login_init_network_tip", "正在网络上登记您的账户", "Registering your account on the network"},
    {"login_register_device", "注册设备", "Register device"},
    {"login_register_device_tip", "正在将此设备加入您的网络", "Adding this device to your network"},
    {"login_get_started", "开始使用", "Get started"},
    {"login_try_again", "重试", "Try again"},
    {"login_failed", "失败！", "Failed！"},
    {"login_successful", "成功！", "Successful！"},
    {"login_recover_account", "恢复账户", "Restore account"},
    {"login_recover_ask", "确定要恢复您的账户吗？", "Are you sure you want to reinstate your account?"},
    {"login_recover_account_tip", "使用由12或24个单词组成的助记词在本设备上恢复您的账户，继续之前请准备好助记词。", "Restore your account on this device with its mnemonic of 12 or 24 words. Have the words at hand before you continue."},
    {"button_cancel", "取消", "Cancel"},
    {"login_recover_use", "输入助记词", "Enter your mnemonic"},
    {"login_recover_use_tip", "请输入助记词的12或24个单词，单词之间用一个空格分隔。", "Type the 12 or 24 words of your mnemonic, separated by single spaces."},
    {"login_mnemonics_hint", "请输入助记词，例如：\napple river ocean garden silver window orange planet coffee forest yellow", "Enter mnemonics, for example:\napple river ocean garden silver window orange planet coffee forest yellow"},
    {"home_connect_not_private", "您的互联网连接不是私密的", "Your Internet connection is not private"},
    {"home_connect_protected", "您的网络连接已受保护", "Your network connection is protected"},
    {"home_service", "服务", "Services"},
    {"home_pin", "置顶", "Pin"},
    {"home_device", "设备", "Devices"},
    {"home_local", "（本机）", "(Local)"},
    {"home_more", "更多", "More"},
    {"home_disconnected", "已断开连接", "Disconnected"},
    {"home_connected", "已连接", "Connected"},
    {"home_connectting", "正在连接...", "Connectting..."},
    {"home_disconnectting", "正在断开连接...", "Disconnectting..."},
    {"home_service_details", "服务详情", "Service details"},
    {"home_service_visit_tip", "请直接访问HTTP协议类服务。", "Please visit the HTTP protocol class service directly."},
    {"home_service_access", "访问", "Access"},
    {"home_universal", "通用", "General"},
    {"home_diagnosis", "网络诊断", "Diagnosis"},
    {"home_feedback", "意见反馈", "Feedback"},
    {"home_faq", "常见问题", "FAQ"},
    {"home_theme", "主题", "Theme"},
    {"home_console", "控制台", "Console"},
    {"home_version", "版本", "Version"},
    {"auth_login_request", "登录请求", "Login request"},
    {"auth_reject", "拒绝", "Reject"},
    {"auth_approve", "批准", "Approve"},
    {"auth_allow", "允许此设备登录您的账户吗？", "Allow this device to log in to your account?"},
    {"account", "账户", "Account"},
    {"account_security", "安全", "Security"},
    {"account_mnemonic", "助记词", "Mnemonic"},
    {"account_change", "修改密码", "Change password"},
    {"account_change_tip", "此密码仅用于解锁本设备上的Plovera应用程序。如果您忘记密码，您将需要使用助记词来重置您的账户。", "This password is only used to unlock the Plovera app on this device. If you forget your password, you will need to reset your account with your mnemonic."},
    {"button_logout", "退出登录", "Log out"},
    {"button_confirm", "确认", "Confirm"},
    {"account_copy", "复制", "Copy"},
    {"account_show_mnemonic", "显示助记词", "Show mnemonic"},
    {"account_hide_mnemonic", "隐藏助记词", "Hide mnemonic"},
    {"account_not_ask_tip", "确保没有人在看您的屏幕。Plovera不会要求您提供助记词。", "Make sure no one is looking at your screen. Plovera will not ask you for your seed phrase."},
    {"account_backup_tip", "请确保您的助记词已经在本地安全备份。如果您忘记了助记词，请手动备份！", "Please make sure that your mnemonic has been safely backed up locally. If you forget it, please back it up manually!"},
    {"account_confirm_pwd", "确认密码", "Confirm password"},
    {"account_confirm_pwd_tip", "请输入密码以继续", "Enter your password to continue"},
    {"account_pwd_valid", "验证密码", "Verify password"},
    {"account_old_pwd", "当前密码", "Current password"},
    {"account_new_pwd", "新密码", "New password"},
    {"account_enter_pwd_hint", "请输入当前密码", "Enter the current password"},
    {"account_enter_new_hint", "请输入新密码", "Enter a new password"},
    {"account_enter_new_again_hint", "请再次输入新密码", "Enter the new password again"},
    {"account_pwd_tip", "支持使用大写和小写英文字母、数字0-9以及下划线的任意组合。长度在6到16位之间。", "Supports the use of uppercase and lowercase English letters, numbers 0-9, and any combination of underscores. The length is between 6 and 16 bits."},
    {"button_reset", "重置", "Reset"},
    {"universal_fu_point", "中继点", "Relay point"},
    {"universal_select_trunk", "当前中继", "Relay in use"},
    {"universal_select_node", "Plovera 中继节点信息，带有复选标记表示当前使用的中继节点。", "Plovera relay node information, with a checkmark indicating the currently used relay node."},
    {"diagnosis_title", "网络诊断", "Network diagnosis"},
    {"diagnosis_diagnosing", "正在诊断...", "Diagnosing..."},
    {"diagnosis_tip", "检查本设备与网络的连接情况", "Checks this device's connection to the network"},
    {"diagnosis_basic_info", "基本信息", "Basic information"},
    {"diagnosis_client_version", "客户端版本", "Client version"},
    {"diagnosis_system_version", "系统版本", "System version"},
    {"diagnosis_net_config", "网络配置", "Network configuration"},
    {"diagnosis_normal", "正常", "Normal"},
    {"diagnosis_cancel", "取消诊断", "Cancel diagnosis"},
    {"diagnosis_re", "重新诊断", "Diagnose again"},
    {"diagnosis_as_export", "作为出口", "Exit device"},
    {"diagnosis_select_export", "已选出口", "Exit in use"},
    {"diagnosis_yes", "是", "Yes"},
    {"diagnosis_no", "否", "No"},
    {"diagnosis_none", "无", "None"},
    {"console_device_name", "设备名称", "Device name"},
    {"console_device_name_hint", "请输入设备名称", "Enter a device name"},
    {"console_device_name_tip", "提示：此操作可能在2分钟后生效！", "Tip: This operation may take effect after 2 minutes!"},
    {"console_management", "管理控制台", "Management console"},
    {"console_to_pc", "在电脑上打开", "Open on a computer"},
    {"console_search_hint", "按名称或地址搜索", "Search by name or address"},
    {"console_to_pc_tip", "请在电脑浏览器中打开控制台地址", "Open the console address in a browser on your computer"},
    {"console_more_tip", "更多设置请在\n电脑上的控制台中进行。", "More settings are available\nin the console on your computer."},
    {"console_access", "在浏览器中打开控制台", "Open the console in a browser"},
    {"home", "首页", "Home"},
    {"home_set", "设置", "Settings"},
    {"service_name", "名称", "Name"},
    {"service_type", "类型", "Type"},
    {"service_ip_domain", "IP / 域名", "IP / Domain"},
    {"service_status", "状态", "Status"},
    {"service_open", "打开", "Open"},
    {"set_general", "通用", "General"},
    {"set_about", "关于", "About"},
    {"set_logout_tip", "退出账户将清除数据！您确定要退出吗？", "Logging out of the account will clear the data! Are you sure you want to exit?"},
    {"set_info", "信息", "Information"},
    {"set_boot", "开机启动", "Launch at login"},
    {"set_boot_tip", "登录电脑时自动启动Plovera", "Start Plovera when you log in to the computer"},
    {"set_agency_service", "代理服务", "Proxy service"},
    {"set_relay_node", "中继节点", "Relay node"},
    {"set_internet_connect", "互联网连接", "Internet connection"},
    {"set_diagnostic_result", "诊断结果", "Diagnostic result"},
    {"set_diagnostic_result_tip", "如果仍然无法连接到网络，请联系您的组织管理员。", "If you still cannot connect to the network, please contact your organization administrator."},
    {"set_normal_net", "正常的网络连接。", "Normal network connection."},
    {"set_unavailable", "不可用", "unavailable"},
    {"set_help_tip", "需要帮助？请访问帮助中心。", "Need help? Visit the help center."},
    {"set_help_center", "帮助中心", "Help center"},
    {"scan", "扫一扫", "Scan"},
    {"scan_manual_auth", "手动授权", "Manual authorization"},
    {"scan_auth_copy_tip", "复制签名密钥并发送给新设备", "Copy the signing key and send it to the new device"},
    {"scan_add_key_hint", "粘贴新设备的设备密钥", "Paste the device key of the new device"},
    {"scan_generate_key", "生成签名密钥", "Generate signing key"},
    {"scan_generate_key_hint", "签名密钥将显示在这里", "The signing key appears here"},
    {"scan_copy_key", "复制签名密钥", "Copy signing key"},
    {"scan_copy_key_tip", "在新设备上粘贴此密钥以完成登录。", "Paste this key on the new device to finish its login."},
    {"wc_auth_connect", "连接", "Connect"},
    {"wc_dialog_name", "名称", "Name"},
    {"wc_dialog_url", "网址", "URL"},
    {"wc_dialog_desc", "描述", "Description"},
    {"wc_got_it", "知道了", "Got It"},
    {"wc_answer_pending", "回复未能发出，连接恢复后将自动重发", "The answer could not be sent: it is sent again once the connection is back"},
    {"wc_answer_lost", "回复未能送达，请在对方设备上重新发起请求", "The answer could not be delivered: send the request again from the other device"},
    {"follow_system", "跟随系统", "Follow System"},
    {"theme_dark", "深色", "Dark"},
    {"theme_light", "浅色", "Light"},
    {"scan_paste_addr", "粘贴配对地址", "Paste the pairing address"},
    {"v_init_error", "初始化未完成，请稍后再试", "Initialization did not complete, please try again later"},
    {"service_no_tip", "您还没有任何服务。", "You don't have any services yet."},
    {"reset_helper", "重置帮助程序", "Reset Helper"},
    {"service_go_to", "前往 ", "Go to "},
    {"service_add", " 添加服务", " to add services"},
    {"guide_skip", "跳过", "Skip"},
    {"service_tip_copy", "复制地址", "Copy"},
    {"service_to_browser", "并在浏览器中打开", "and open it in a browser"},
    {"app_settings_not_saved", "设置无法保存，关闭应用后更改将丢失（详情见日志）", "Settings cannot be saved; changes are lost when the app closes (see the log)"},
    {"app_settings_unreadable", "无法读取已保存的设置；您可以使用助记词恢复账户。", "The stored settings could not be read; you can restore your account with its mnemonic."},
    {"login_pwd_not_changed", "密码未修改，原密码仍然有效", "The password was not changed; the old password still holds"},
    {"service_tip_2", "在控制台添加的服务会显示在这里。", "Services you add in the console appear here."},
    {"secure_store_unavailable", "无法访问系统密钥环，本设备的密钥保存在其中。请解锁或允许访问密钥环后重试。", "Plovera cannot reach the system keyring, which keeps this device's keys. Unlock or allow the keyring, then try again."},
    // Why a network preparation failed, and the welcome screen after one that did not finish.
    {"prepare_reason_unreachable", "网络的服务器没有响应。请检查网络连接后重试。", "A server of your network did not answer. Check the internet connection, then try again."},
    {"prepare_reason_refused", "网络的服务器未能处理该请求。请稍后重试。", "A server of your network could not handle the request. Try again later."},
    {"prepare_reason_device_limit", "您的网络已无法再添加设备。请在控制台中删除一台设备后重试。", "Your network has no room for another device. Remove a device in the console, then try again."},
    {"prepare_reason_account", "未能在网络中设置您的账户。请重试。", "Your account could not be set up in the network. Try again."},
    {"prepare_reason_device", "未能将本设备加入您的网络。请重试。", "This device could not join your network. Try again."},
    {"prepare_reason_data", "未能在本设备上保存账户。请重试。", "The account could not be stored on this device. Try again."},
    {"prepare_interrupted_title", "网络准备未完成", "Network preparation did not finish"},
    {"prepare_interrupted_tip", "上次准备网络时 Plovera 被关闭了。请使用刚才备份的助记词恢复账户，以完成准备。", "Plovera was closed while it prepared your network. Restore your account with the words you just backed up to finish it."},
    {"prepare_interrupted_action", "使用助记词恢复", "Restore with my words"},
    // A page the system could not open.
    {"url_open_failed", "无法打开 %1。请确认本设备装有可用的浏览器。", "Could not open %1. Check that this device has a working web browser."},
    // Messages whose Chinese words are fixed: the Chinese column keeps them exactly.
    {"login_qiv_register_failed", "向 qiv 注册设备失败", "The device could not be registered with Qiv"},
    {"login_sign_empty", "请输入签名反馈的密钥", "Paste the signing key from your main device first"},
    {"login_sign_invalid", "参数异常", "The signing key is not valid"},
    {"scan_key_empty", "请输入设备密钥", "Enter the device key"},
    {"scan_key_invalid", "参数有误", "The device key is not valid"},
    {"scan_signed_copy_tip", "签名成功，请将签名结果复制到辅设备", "Signed. Copy the signing key to the new device."},
    {"scan_no_camera", "未找到摄像头。", "No camera was found on this device."},
    {"scan_no_camera_manual", "未找到摄像头。请在新设备上复制设备密钥，然后在此使用“手动授权”。", "No camera was found on this device. Copy the device key on the new device and authorise it here with Manual authorization."},
    {"account_pwd_empty", "请输入密码", "Enter your password"},
    {"account_pwd_wrong", "密码错误！", "Wrong password!"},
    {"passcode_title", "输入密码以签名授权", "Enter your passcode to sign"},
    {"select_hint", "请选择", "Select"},
    {"wc_auth_data_error", "wc 数据异常，授权失败！", "The WalletConnect data is not valid; authorization failed!"},
    {"wc_copied", "已复制", "Copied"},
    {"wc_desktop_scan", "暂不支持桌面端扫码功能", "Scanning is not supported on desktops yet"},
    {"debug_copy", "复制", "Copy"},
    {"debug_sign_first", "请先sign再复制", "Sign first, then copy"},
    {"debug_copied", "已复制到剪切板！", "Copied to clipboard!"},
    // Messages whose English words are fixed: the English column keeps them exactly.
    {"login_mnemonic_empty", "助记词不能为空", "mnemonic cannot be empty"},
    {"login_mnemonic_char", "包含无效字符", "Invalid character"},
    {"login_mnemonic_count", "助记词必须恰好为12或24个单词", "Mnemonic must have at exactly 12 or 24 words"},
    {"login_mnemonic_invalid", "无效的助记词", "Invalid mnemonic"},
    {"login_mnemonic_order", "顺序错误", "Invalid order"},
    {"passcode_confirm_title", "确认您的密码", "Confirm your passcode"},
    {"passcode_setup_tip", "请设置一个密码，我们将用它来保护您的账户数据", "Provide passcode that we will use to secure your account data"},
    {"passcode_mismatch", "两次输入的密码不一致，请重试", "Passcodes didn't match, please try again"},
    // What screen readers call the controls that show an icon only.
    {"a11y_account", "账户", "Account"},
    {"a11y_back", "返回", "Back"},
    {"a11y_backspace", "删除", "Delete"},
    {"a11y_clear", "清除", "Clear"},
    {"a11y_close", "关闭", "Close"},
    {"a11y_connect", "连接", "Connect"},
    {"a11y_copy_address", "复制地址", "Copy the address"},
    {"a11y_device_key", "设备密钥", "Device key"},
    {"a11y_disconnect", "断开连接", "Disconnect"},
    {"a11y_minimise", "最小化", "Minimise"},
    {"a11y_more", "更多操作", "More actions"},
    {"a11y_offline", "离线", "offline"},
    {"a11y_online", "在线", "online"},
    {"a11y_open_menu", "打开菜单", "Open the menu"},
    {"a11y_open_service", "打开服务", "Open the service"},
    {"a11y_qr_code", "二维码", "QR code"},
};
// clang-format on

struct Index {
    // Built from the table once, so later lookups do not walk the list.
    QHash<QString, QString> zh;
    QHash<QString, QString> en;
    // Rows are inserted in table order; QHash::insert replaces an existing key, so if a key
    // appeared twice the later row's texts would win.
    Index() {
        for (const Entry& e : kEntries) {
            // The table holds UTF-8 bytes, so fromUtf8 is needed for the Chinese column to decode
            // correctly.
            zh.insert(QString::fromUtf8(e.key), QString::fromUtf8(e.zhCN));
            en.insert(QString::fromUtf8(e.key), QString::fromUtf8(e.enUS));
        }
    }
};

// A function-local static: the index is built on the first call to text and reused afterwards.
const Index& index() {
    static const Index idx;
    return idx;
}

} // namespace

QStringList locales() {
    // The same two names that hasLocale and text accept, Chinese first.
    return {QStringLiteral("zh_CN"), QStringLiteral("en_US")};
}

const QList<Entry>& entries() {
    // Returns the table itself in its written order, without copying it.
    return kEntries;
}

// Keys come out in table order; a repeated key would appear once per row here, although the hash
// keeps only one text for it.
QStringList keys() {
    QStringList out;
    out.reserve(kEntries.size());
    for (const Entry& e : kEntries)
        out << QString::fromUtf8(e.key);
    return out;
}

bool hasLocale(const QString& locale) {
    // Matches exactly and is case-sensitive; for example "en-US", "en" or "EN_US" give false.
    return locale == u"zh_CN" || locale == u"en_US";
}

// Looks up one text. For example, text("en_US", "home") returns "Home", while text("fr_FR",
// "home") and text("en_US", "nope") both return an empty text. Placeholders such as %1 in
// url_open_failed come back unfilled for the caller to fill.
QString text(const QString& locale, const QString& key) {
    const Index& idx = index();
    const QHash<QString, QString>* table = nullptr;
    if (locale == u"zh_CN")
        table = &idx.zh;
    else if (locale == u"en_US")
        table = &idx.en;
    // An unknown locale gives an empty text here, not the English text.
    if (!table)
        return {};
    auto it = table->constFind(key);
    // An unknown key also gives an empty text, so callers that need something to show must check
    // for it.
    return it == table->constEnd() ? QString() : *it;
}

} // namespace I18nTranslations
