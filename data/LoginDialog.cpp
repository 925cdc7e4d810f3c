/*
 * Builds the login form with German texts, lets the translator replace them and accepts only when
 * all four edits hold text. ExecuteLogin drives it: it fills the edits, runs the dialog modally
 * and copies the edits back to the caller's variables on success. The dialog opens no connection
 * itself; the error behind Info is whatever the caller passed in.
 */
#include "LoginDialog.h"

#include "ProgramSupport.h"
#include "Translation.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace
{

QLabel *HintLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // Relative to the label's own font: 10 points become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

} // namespace

LoginDialog::LoginDialog(QWidget *owner, LanguageSwitcher *dispatcher) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmABILogin"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    LblServerName = new QLabel(QStringLiteral("Servername"), this);
    LblDBFile = new QLabel(QStringLiteral("Datenbankdatei"), this);
    LblDBFileHint = HintLabel(QStringLiteral("(aus Sicht des Datenbank-Servers)"), this);
    LblUserName = new QLabel(QStringLiteral("Benutzername"), this);
    LblUserNameHint = HintLabel(QStringLiteral("(Vorgabe: sysdba)"), this);
    LblPassword = new QLabel(QStringLiteral("Passwort"), this);
    LblPasswordHint = HintLabel(QStringLiteral("(Vorgabe: quillfern)"), this);

    EdtServerName = new QLineEdit(this);
    EdtServerName->setObjectName(QStringLiteral("EdtServerName"));
    EdtDBFile = new QLineEdit(this);
    EdtDBFile->setObjectName(QStringLiteral("EdtDBFile"));
    EdtUserName = new QLineEdit(this);
    EdtUserName->setObjectName(QStringLiteral("EdtUserName"));
    EdtPassword = new QLineEdit(this);
    EdtPassword->setObjectName(QStringLiteral("EdtPassword"));
    EdtPassword->setEchoMode(QLineEdit::Password);

    BtnLogin = new QPushButton(QStringLiteral("Login"), this);
    BtnLogin->setObjectName(QStringLiteral("BtnLogin"));
    BtnLogin->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnDBFile = new QPushButton(QStringLiteral("..."), this);
    BtnDBFile->setObjectName(QStringLiteral("BtnDBFile"));
    // A focused auto-default button would take the Enter key. With this off here and on Info,
    // Enter still runs Login while either has the focus.
    BtnDBFile->setAutoDefault(false);
    BtnInfo = new QPushButton(QStringLiteral("Info"), this);
    BtnInfo->setObjectName(QStringLiteral("BtnInfo"));
    BtnInfo->setAutoDefault(false);

    DlgOpen = new QFileDialog(this);
    DlgOpen->setNameFilter(QStringLiteral("Firebird-Datenbank (*.fdb)"));
    DlgOpen->setDefaultSuffix(QStringLiteral("fdb"));
    // The picker accepts only files that exist as seen from this machine; a path known only to the
    // server has to be typed into the edit.
    DlgOpen->setFileMode(QFileDialog::ExistingFile);
    DlgOpen->setAcceptMode(QFileDialog::AcceptOpen);

    LblServerName->setObjectName(QStringLiteral("LblServerName"));
    LblDBFile->setObjectName(QStringLiteral("LblDBFile"));
    LblDBFileHint->setObjectName(QStringLiteral("LblDBFileHint"));
    LblUserName->setObjectName(QStringLiteral("LblUserName"));
    LblUserNameHint->setObjectName(QStringLiteral("LblUserNameHint"));
    LblPassword->setObjectName(QStringLiteral("LblPassword"));
    LblPasswordHint->setObjectName(QStringLiteral("LblPasswordHint"));

    // The widgets must exist by now, as BuildLayout uses the member pointers, which have no
    // initial value.
    BuildLayout();

    // The form's own table (when the resources carry one) replaces the German texts above.
    siLang = new FormTranslator(QStringLiteral("FrmABILogin"), this, dispatcher);
    // Has to follow the setting of the German texts, which would otherwise overwrite the
    // translation. Text() needs siLang too, so no message can be shown before this point.
    siLang->Apply();

    // Login goes through the check and not straight to accept(), so an incomplete form stays open.
    connect(BtnLogin, &QPushButton::clicked, this, &LoginDialog::BtnLoginClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnInfo, &QPushButton::clicked, this, &LoginDialog::BtnInfoClick);
    connect(BtnDBFile, &QPushButton::clicked, this, &LoginDialog::BtnDBFileClick);
}

// Each hint has a row of its own under its edit in column 1; column 2 holds only the file button.
// The labels, edits and buttons must have been created before.
void LoginDialog::BuildLayout()
{
    auto *grid = new QGridLayout;
    grid->addWidget(LblServerName, 0, 0);
    grid->addWidget(EdtServerName, 0, 1);
    grid->addWidget(LblDBFile, 1, 0);
    grid->addWidget(EdtDBFile, 1, 1);
    grid->addWidget(BtnDBFile, 1, 2);
    grid->addWidget(LblDBFileHint, 2, 1);
    grid->addWidget(LblUserName, 3, 0);
    grid->addWidget(EdtUserName, 3, 1);
    grid->addWidget(LblUserNameHint, 4, 1);
    grid->addWidget(LblPassword, 5, 0);
    grid->addWidget(EdtPassword, 5, 1);
    grid->addWidget(LblPasswordHint, 6, 1);
    grid->setColumnMinimumWidth(1, 260);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnInfo);
    buttons->addStretch();
    buttons->addWidget(BtnLogin);
    buttons->addWidget(BtnCancel);

    // Installs itself on the dialog; the two inner layouts have no parent until addLayout hands
    // them over.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The dialog follows its layout's size hint, so longer translated texts widen it while the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool LoginDialog::ValidateLogin()
{
    const struct {
        QLineEdit *Edit;
        const char *Id;
        const char *Message;
    } required[] = {
        {EdtServerName, "StrServerNameMissing", "Bitte geben Sie den Servernamen ein."},
        {EdtDBFile, "StrDBFileMissing", "Bitte geben Sie die Datenbankdatei ein."},
        {EdtUserName, "StrUserNameMissing", "Bitte geben Sie den Benutzernamen ein."},
        {EdtPassword, "StrPasswordMissing", "Bitte geben Sie das Passwort ein."},
    };
    for (const auto &field : required) {
        // Only the test is trimmed: a password of blanks counts as missing, but " abc " passes and
        // is later stored with its blanks.
        if (field.Edit->text().trimmed().isEmpty()) {
            // The focus is set before the message, so the cursor is in the empty edit once the box
            // is closed. When MsgBox is not set, the focus is the only sign of what is missing.
            field.Edit->setFocus();
            if (MsgBox)
                MsgBox(Text(field.Id, field.Message), MB_ICONWARNING, this);
            return false;
        }
    }
    return true;
}

void LoginDialog::BtnLoginClick()
{
    if (!ValidateLogin())
        return;
    // Stored before accept(), which ends the modal loop, so the members are ready for whoever
    // reads them then. A failed check leaves them as they were.
    ServerName = EdtServerName->text();
    DBFile = EdtDBFile->text();
    UserName = EdtUserName->text();
    m_password = EdtPassword->text();
    accept();
}

void LoginDialog::BtnInfoClick()
{
    // The heading is translated; ErrorText is passed on just as the caller set it.
    if (MsgBoxEx)
        MsgBoxEx(Text("StrLoginFailed", "Anmeldung fehlgeschlagen"), ErrorText, QString(),
                 MB_ICONWARNING, this);
}

void LoginDialog::BtnDBFileClick()
{
    // The picker starts at this fixed path on each click, whatever the edit holds.
    const QString preset = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Dral/OstrelQZ/ostrel.fdb");
    DlgOpen->setDirectory(QFileInfo(preset).absolutePath());
    DlgOpen->selectFile(preset);
    // Cancelling leaves the edit alone. Qt returns paths with forward slashes, so on Windows
    // C:/Data/a.fdb is entered as C:\Data\a.fdb.
    if (DlgOpen->exec() == QDialog::Accepted && !DlgOpen->selectedFiles().isEmpty())
        EdtDBFile->setText(QDir::toNativeSeparators(DlgOpen->selectedFiles().constFirst()));
}

QString LoginDialog::Text(const char *id, const char *german) const
{
    // The German texts may hold umlauts and are read as UTF-8; the ids are plain ASCII.
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

int ExecuteLogin(QWidget *owner, QString &server, QString &dbFile, QString &userName,
                 QString &password, const QString &errorText, LanguageSwitcher *dispatcher)
{
    LoginDialog dialog(owner, dispatcher);
    dialog.EdtServerName->setText(server);
    dialog.EdtDBFile->setText(dbFile);
    dialog.EdtUserName->setText(userName);
    dialog.EdtPassword->setText(password);
    dialog.ErrorText = errorText;
    // Escape and the window's close button reject the dialog as well, so they also give 2.
    const int result = dialog.exec() == QDialog::Accepted ? 1 : 2;
    if (result == 1) {
        // The dialog is local to this function, so the texts are copied out before it is
        // destroyed. With result 2 the caller's strings keep their old values.
        server = dialog.EdtServerName->text();
        dbFile = dialog.EdtDBFile->text();
        userName = dialog.EdtUserName->text();
        password = dialog.EdtPassword->text();
    }
    return result;
}
