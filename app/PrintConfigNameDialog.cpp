/*
 * Asks for one line of text and closes with OK only after the text passes three checks in turn:
 * not empty, no field separator, and accepted by the storage check. ExecutePrintCfgDialog runs the
 * dialog and copies the text out on OK. The same validity rule is a free function, so it can be
 * applied without the dialog.
 */
#include "PrintConfigNameDialog.h"

#include "DataModule.h"
#include "ProgramSupport.h"
#include "TextStorageCheck.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

const QString FormName = QStringLiteral("FrmPrintCfg");
const QChar FieldSeparator = QLatin1Char('|');

LanguageSwitcher *Dispatcher()
{
    return DMMain ? DMMain->siLangDispatcher : nullptr;
}

} // namespace

bool IsValidPrintCfgName(const QString &name)
{
    // Nothing is trimmed: "a b" and even a single blank pass, "a|b" and the empty text do not.
    return !name.isEmpty() && !name.contains(FieldSeparator);
}

PrintConfigNameDialog::PrintConfigNameDialog(QWidget *owner) : QDialog(owner)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Ausdruck-Konfiguration"));
    CreateComponents();
    siLang = new FormTranslator(FormName, this, Dispatcher());
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->Apply();
}

PrintConfigNameDialog::~PrintConfigNameDialog() = default;

void PrintConfigNameDialog::CreateComponents()
{
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setMaxLength(PrintCfgNameMaxLength);
    LblName = new QLabel(QStringLiteral("&Bezeichnung"), this);
    LblName->setObjectName(QStringLiteral("LblName"));
    // The buddy lets Alt+B, from the "&B" of the caption, move the focus to the edit.
    LblName->setBuddy(EdtName);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *column = new QVBoxLayout(this);
    column->addWidget(LblName);
    column->addWidget(EdtName);
    column->addLayout(buttons);
    EdtName->setMinimumWidth(260);

    connect(BtnOK, &QPushButton::clicked, this, &PrintConfigNameDialog::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString PrintConfigNameDialog::Text(const char *id, const char *german) const
{
    // The German fallback is read as UTF-8 because such literals may hold umlauts; the id is read
    // as Latin-1.
    return siLang->GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
}

void PrintConfigNameDialog::BtnOKClick()
{
    const QString name = EdtName->text();
    if (name.isEmpty())
        return;
    if (!IsValidPrintCfgName(name)) {
        // The row "PRN_CFG|a|b" would read back as the configuration "a".
        EdtName->setFocus();
        MsgBox(Text("StrNoSeparator", "Die Bezeichnung darf das Zeichen \"|\" nicht enthalten."),
               MB_ICONWARNING, this);
        return;
    }
    // This check comes last and gets the edit, its caption and the length limit; accept() is
    // reached only when it returns true.
    if (!TextStorageCheck(siLang->Dispatcher())
             .Accept(EdtName, name, this, PrintCfgNameMaxLength, LblName->text()))
        return;
    accept();
}

int ExecutePrintCfgDialog(QWidget *owner, QString &name)
{
    PrintConfigNameDialog dialog(owner);
    const int result = dialog.exec();
    // The dialog is still alive here, so its edit can be read after exec(). On Cancel the caller's
    // name stays untouched.
    if (result == QDialog::Accepted)
        name = dialog.EdtName->text();
    return result;
}
