// The small dialog in which one manual reading is typed in or changed: date, time, systolic and
// diastolic pressure and pulse; MAP and PP follow the pressures whenever the user leaves one of
// the two pressure fields.
#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class ManualReading;
class IntEdit;
class FormTranslator;

class ManualReadingEditDialog : public QDialog
{
    Q_OBJECT

public:
    enum : quint8 { emNew = 0, emChange = 1 };

    explicit ManualReadingEditDialog(QWidget *owner = nullptr);

    // New: today's date, the current time (whole minutes) and 0 in every field. Change: the
    // reading of m_item with its MAP and PP.
    void LoadData();
    // Writes date, time and values into m_item; its remark becomes "Manueller Eintrag" in the
    // active language, whatever it was before.
    void SaveData();

    QLabel *Label1;
    QDateEdit *DtpDate;
    QLabel *Label2;
    QTimeEdit *DtpTime;
    QLabel *Label3;
    IntEdit *EdtSys;
    QLabel *Label4;
    IntEdit *EdtDia;
    QLabel *Label5;
    IntEdit *EdtPuls;
    QLabel *Label6;
    IntEdit *EdtMap;
    QLabel *Label7;
    IntEdit *EdtPP;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    quint8 EditMode = emNew;
    ManualReading *m_item = nullptr;

public slots:
    void EdtDiaExit();
    // Closes the dialog with OK; but while the remark the reading gets holds characters the
    // database cannot hold, they are named and the dialog stays open with the input.
    void BtnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // "Manueller Eintrag" in the active language: the remark every reading entered here gets.
    QString Remark() const;
    IntEdit *MakeValueEdit(const char *name, bool readOnly);
};

// Shows the dialog for the node (editMode emNew or emChange); on OK the node holds the entered
// reading. Returns the dialog's result (QDialog::Accepted or QDialog::Rejected).
int ExecuteManDataEdit(QWidget *owner, quint8 editMode, ManualReading &item);
