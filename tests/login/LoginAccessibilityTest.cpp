// What a screen reader finds in the login window through Qt's accessibility interface (the tree the AT-SPI
// bridge exports): every control the user can reach has a name and a role, and the fields and buttons are
// found by their names and work from there; the keyboard reaches every control in reading order.
#include "controls/Controls.h"
#include "login/CLoginWnd_UI.h"
#include "platform/ui/Skin.h"
#include "tests/login/FakeSecretStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace kelo;

namespace {

QAccessibleInterface *findByName(QAccessibleInterface *node, const QString &name, QAccessible::Role role)
{
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name && !node->state().invisible)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface *found = findByName(node->child(i), name, role))
            return found;
    }
    return nullptr;
}

} // namespace

class LoginAccessibilityTest : public QObject
{
    Q_OBJECT
    FakeSecretStore m_secrets;

private slots:
    void everyReachableControlHasANameAndARole()
    {
        CLoginWnd_UI window(CLoginWnd_UI::Hooks {}, &m_secrets);
        window.showWindow();
        int checked = 0;
        for (QWidget *control : window.findChildren<QWidget *>()) {
            const bool interactive = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control);
            if (!interactive || !control->isVisibleTo(&window))
                continue;
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(node, qPrintable(control->objectName()));
            QVERIFY2(!node->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(control->objectName()));
            QVERIFY2(node->role() != QAccessible::NoRole && node->role() != QAccessible::Client,
                     qPrintable(control->objectName()));
            ++checked;
        }
        QVERIFY(checked >= 8);
    }

    void fieldsAndTheSignInButtonAreFoundByNameAndWork()
    {
        CLoginWnd_UI window(CLoginWnd_UI::Hooks {}, &m_secrets);
        window.showWindow();
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
        QAccessibleInterface *password = findByName(root, QString::fromUtf8("输入密码"), QAccessible::EditableText);
        QVERIFY(password);
        QVERIFY(password->editableTextInterface());
        password->editableTextInterface()->insertText(0, "kelo123");
        QCOMPARE(window.find<QLineEdit>("edit_pwd")->text(), QString("kelo123"));

        QAccessibleInterface *signIn = findByName(root, QString::fromUtf8("登录"), QAccessible::Button);
        QVERIFY(signIn);
        QVERIFY(signIn->actionInterface());
        signIn->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // no user name: the window says so, as after a click
        QTRY_COMPARE(window.find<QLabel>("lab_tip_err_account")->text(), QString::fromUtf8("请输入用户名"));
    }

    // Tab from the account field walks the window top to bottom and comes back (the account field's own Tab
    // goes straight to the password field; the clear and account buttons show only with something to act
    // on); Space works the focused control.
    void theKeyboardReachesEveryControlInReadingOrder()
    {
        CLoginWnd_UI window(CLoginWnd_UI::Hooks {}, &m_secrets);
        window.showWindow();
        window.activateWindow();
        auto *user = window.find<QLineEdit>("edit_user");
        user->setFocus();
        QTRY_VERIFY(user->hasFocus());
        QStringList order;
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QString name = QApplication::focusWidget()->objectName();
            if (name == "edit_user")
                break;
            order << name;
        }
        const QStringList expected {"edit_pwd", "chk_rember", "chk_autologin", "btn_forget", "btn_login",
                                    "btn_regedit", "btn_localfile", "btnclose", "opt_qrcode"};
        QCOMPARE(order.join(" "), expected.join(" "));

        auto *remember = window.find<QCheckBox>("chk_rember");
        const bool was = remember->isChecked();
        remember->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remember, Qt::Key_Space);
        QCOMPARE(remember->isChecked(), !was);
        auto *qrMode = window.find<QAbstractButton>("opt_qrcode");
        qrMode->setFocus(Qt::TabFocusReason);
        QTest::keyClick(qrMode, Qt::Key_Space);
        QTRY_VERIFY(!user->isVisibleTo(&window)); // the QR code page instead of the account fields
        // the two sign-in modes are one stop of the chain, the arrow keys go from one to the other
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("opt_account"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(user->isVisibleTo(&window));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    LoginAccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LoginAccessibilityTest.moc"
