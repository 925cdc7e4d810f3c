// Login dialog of the remote database mode: server, database file, user and password, with the
// last connection error behind "Info".
#pragma once

#include <QDialog>
#include <QString>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class FormTranslator;
class LanguageSwitcher;

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    // dispatcher: the data module's translation dispatcher (texts in German without one).
    explicit LoginDialog(QWidget *owner = nullptr, LanguageSwitcher *dispatcher = nullptr);

    // Components (public, as the start-up and the tests fill and read them).
    QLabel *LblServerName;
    QLabel *LblDBFile;
    QLabel *LblDBFileHint;
    QLabel *LblUserName;
    QLabel *LblUserNameHint;
    QLabel *LblPassword;
    QLabel *LblPasswordHint;
    QLineEdit *EdtServerName;
    QLineEdit *EdtDBFile;
    QLineEdit *EdtUserName;
    QLineEdit *EdtPassword;
    QPushButton *BtnLogin;
    QPushButton *BtnCancel;
    QPushButton *BtnDBFile;
    QPushButton *BtnInfo;
    QFileDialog *DlgOpen;
    FormTranslator *siLang;

    // Taken from the edits on OK.
    QString ServerName;
    QString DBFile;
    QString UserName;
    QString m_password;
    // The last connection error, shown by "Info".
    QString ErrorText;

    // In the order server, database file, user, password: the first empty edit gets the focus
    // and its message; false then.
    bool ValidateLogin();

public slots:
    void BtnLoginClick();
    void BtnInfoClick();
    void BtnDBFileClick();

private:
    void BuildLayout();
    QString Text(const char *id, const char *german) const;
};

// Shows the login dialog filled with the four values and the last error; on OK the four values
// take the (possibly changed) edit texts. Returns the modal result: 1 OK, 2 cancel.
int ExecuteLogin(QWidget *owner, QString &server, QString &dbFile, QString &userName,
                 QString &password, const QString &errorText,
                 LanguageSwitcher *dispatcher = nullptr);
