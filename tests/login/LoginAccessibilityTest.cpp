// What a screen reader finds in the login window through Qt's accessibility interface (the tree the AT-SPI
// bridge exports): every control the user can reach has a name and a role, and the fields and buttons are
// found by their names and work from there.
#include "controls/Controls.h"
#include "login/CLoginWnd_UI.h"
#include "platform/ui/Skin.h"
#include "tests/login/FakeSecretStore.h"

#include <QAbstractButton>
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
