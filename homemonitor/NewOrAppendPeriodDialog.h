// The question after a home-monitor read-out: store the readings as a new period, or append them
// to one of the patient's home periods.
//
//     int peId = currentPeriod;                       // preset of the list
//     if (ExecuteAskInsertOrUpdate(owner, paId, peId) == QDialog::Accepted)
//         ... peId 0: a new period, else the chosen period ...
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;
class FormTranslator;

class NewOrAppendPeriodDialog : public QDialog
{
    Q_OBJECT

public:
    // The list offers the home periods of the patient paId.
    NewOrAppendPeriodDialog(QWidget *owner, int patientId);

    // "Neuer Zeitraum" chosen, the list filled and preset to PeId (else "k.A.").
    void InitChoice();
    // "k.A." with 0, then the patient's home periods oldest first, "start - end model" with pe_id.
    void FillPeriodList();
    // False (with a box, focus on the list) when appending without a chosen period.
    bool ValidateChoice();
    // PeId := the chosen period when appending, else 0.
    void StoreChoice();

    int PeId = 0;

    QRadioButton *RdbInsert;
    QRadioButton *RdbUpdate;
    QComboBox *CmbPeriods;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

public slots:
    void BtnOKClick();
    void RdbInsertClick();
    void RdbUpdateClick();

private:
    QString Text(const char *id, const char *german) const;

    int m_patientId;
};

// Shows the dialog; on OK peId becomes 0 (new period) or the chosen period, else it is unchanged.
int ExecuteAskInsertOrUpdate(QWidget *owner, int patientId, int &peId);
