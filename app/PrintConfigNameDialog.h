// The small dialog that asks for the name of a new print configuration (a format of the
// configured printout). The name becomes part of the settings row "PRN_CFG|" + name, so it may
// not hold the field separator "|" and must fit the row's name column.
//
//     QString name;
//     if (ExecutePrintCfgDialog(this, name) == QDialog::Accepted)
//         ... a new configuration called name ...
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class FormTranslator;

// The longest name: the settings row's name column (100 characters) less "PRN_CFG|".
constexpr int PrintCfgNameMaxLength = 92;

// Whether a configuration may be called so: not empty and without "|".
bool IsValidPrintCfgName(const QString &name);

class PrintConfigNameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PrintConfigNameDialog(QWidget *owner = nullptr);
    ~PrintConfigNameDialog() override;

    QLabel *LblName;
    QLineEdit *EdtName;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    // Closes with OK when the name may be taken. An empty name keeps the dialog open without a
    // word; a name with "|" is refused with a message.
    void BtnOKClick();

private:
    void CreateComponents();
    QString Text(const char *id, const char *german) const;
};

// Shows the dialog; on OK name is the name typed. Returns the dialog's result.
int ExecutePrintCfgDialog(QWidget *owner, QString &name);
