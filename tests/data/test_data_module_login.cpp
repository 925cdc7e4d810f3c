// The login dialog of the remote mode on its own: validation order, Info, and what ExecuteLogin
// hands back.
#include "test_dm_support.h"

#include "MsgBoxHook.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>

TEST(DmLogin, FirstEmptyFieldGetsTheFocusAndItsMessage)
{
    // Rows one and two show the two rules: only the first gap in the order server, file, user,
    // password is reported, even if all are empty, and a field holding nothing but spaces counts
    // as empty.
    const struct {
        QString Server, File, User, Password, Message;
        int Focus; // 0 server .. 3 password, -1 none
    } cases[] = {
        {"", "", "", "", "Bitte geben Sie den Servernamen ein.", 0},
        {"  ", "db", "u", "p", "Bitte geben Sie den Servernamen ein.", 0},
        {"srv", "", "", "", "Bitte geben Sie die Datenbankdatei ein.", 1},
        {"srv", "db", " ", "p", "Bitte geben Sie den Benutzernamen ein.", 2},
        {"srv", "db", "u", "", "Bitte geben Sie das Passwort ein.", 3},
        {"srv", "db", "u", "p", "", -1},
    };
    for (const auto &c : cases) {
        LoginDialog dialog;
        dialog.show();
        LoginDriver::Fill(dialog, c.Server, c.File, c.User, c.Password);
        // The hook is in place before validation and records the boxes it raises. One per row
        // keeps the counts apart.
        MsgBoxHook boxes;
        const bool valid = dialog.ValidateLogin();
        EXPECT_EQ(valid, c.Focus < 0) << c.Message.toStdString();
        if (c.Focus < 0) {
            EXPECT_EQ(boxes.Count(), 0);
            // The valid row has to leave here, as its Focus of -1 must not reach the array index
            // below.
            continue;
        }
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.At(0).Text, c.Message);
        EXPECT_EQ(boxes.At(0).Flags, 0x30);
        // The order must follow the numbers in Focus: index 2, for example, is the user name.
        QLineEdit *const edits[] = {dialog.EdtServerName, dialog.EdtDBFile, dialog.EdtUserName,
                                    dialog.EdtPassword};
        // Qt's focusWidget() names the child that last had setFocus called on it, so the check
        // does not need the window to be active.
        EXPECT_EQ(dialog.focusWidget(), edits[c.Focus]) << c.Message.toStdString();
    }
}

TEST(DmLogin, DialogLooksAsTheLoginDialog)
{
    LoginDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(dialog.EdtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.BtnLogin->text(), QStringLiteral("Login"));
    EXPECT_EQ(dialog.BtnCancel->text(), QStringLiteral("Abbruch"));
    EXPECT_EQ(dialog.BtnInfo->text(), QStringLiteral("Info"));
    EXPECT_EQ(dialog.BtnDBFile->text(), QStringLiteral("..."));
    EXPECT_EQ(dialog.LblDBFileHint->text(), QStringLiteral("(aus Sicht des Datenbank-Servers)"));
    EXPECT_EQ(dialog.LblUserNameHint->text(), QStringLiteral("(Vorgabe: sysdba)"));
    EXPECT_EQ(dialog.DlgOpen->defaultSuffix(), QStringLiteral("fdb"));
    EXPECT_EQ(dialog.DlgOpen->fileMode(), QFileDialog::ExistingFile);
    // The filters are joined first, so the pattern may stand in any of them.
    EXPECT_TRUE(dialog.DlgOpen->nameFilters().join(QString()).contains(QStringLiteral("*.fdb")));
}

TEST(DmLogin, ExecuteLoginHandsBackTheEditsOnlyOnOk)
{
    MsgBoxHook boxes;
    // These strings go in and come out: their values prefill the edits, as the check for "alt"
    // shows, and a confirmed login overwrites them.
    QString server = QStringLiteral("alt"), file = QStringLiteral("ostrel.fdb"), user, password;
    QString errorShown;
    {
        // The driver must exist before ExecuteLogin is called, because that call returns only
        // after the dialog has closed; the function given here works on the open dialog. The inner
        // scope ends this driver before the second one is set up.
        LoginDriver login({[&](LoginDialog &dialog) {
            EXPECT_EQ(dialog.EdtServerName->text(), QStringLiteral("alt"));
            // Info displays the error text passed as the last argument of ExecuteLogin. Headline
            // and text are stored in errorShown and compared after the dialog is gone.
            dialog.BtnInfo->click();
            errorShown = boxes.Last().Headline + QLatin1Char('|') + boxes.Last().Text;
            EXPECT_EQ(boxes.Last().OwnerAtCall, &dialog);
            LoginDriver::Login(QStringLiteral("srv"), QStringLiteral("/db/x.fdb"),
                               QStringLiteral("u"), QStringLiteral("p"))(dialog);
        }});
        EXPECT_EQ(ExecuteLogin(nullptr, server, file, user, password,
                               QStringLiteral("Your user name and password are not defined")),
                  1);
    }
    EXPECT_EQ(
        errorShown,
        QStringLiteral("Anmeldung fehlgeschlagen|Your user name and password are not defined"));
    EXPECT_EQ(QStringList({server, file, user, password}),
              QStringList({"srv", "/db/x.fdb", "u", "p"}));

    LoginDriver cancel({[](LoginDialog &dialog) {
        LoginDriver::Fill(dialog, "a", "b", "c", "d");
        dialog.BtnCancel->click();
    }});
    // Cancelling returns 2 instead of 1. The edits held a, b, c and d by then, yet the strings
    // keep the values of the first login.
    EXPECT_EQ(ExecuteLogin(nullptr, server, file, user, password, QString()), 2);
    EXPECT_EQ(QStringList({server, file, user, password}),
              QStringList({"srv", "/db/x.fdb", "u", "p"}));
}
