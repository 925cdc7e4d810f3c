// The ABI page: the selected patient's ABI measurements (grid on the data module's QryMeasures),
// the selected measurement drawn like the live run (four cuff charts with the stored oscillation
// profiles, pressures, ABI per side, side differences, PWV and cfPWV, patient height, remark),
// the ABI rating legend, and the actions to start, delete, annotate and print.
//
//     AbiPage list(DMMain, SystemTicks(), parent);
//     list.StartRun = [](int mode) { FrmMain->StartAbiRun(mode); };
//     connect(DMMain->SrcMeasures, &GridQuerySource::DataChange, &list,
//     &AbiPage::MeasuresDataChange);
#pragma once

#include "RowWriteBack.h"
#include "TickSource.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class FbDatabase;
class FbTransaction;
class QAction;
class QLabel;
class QPushButton;
class QTableView;
class CuffChart;
class DataModule;
class AbiPrinter;
class CuffProfile;

// The remark of a measurement as it is stored now (NULL: none, or no such measurement).
QVariant ReadMeasureRemark(FbTransaction &transaction, int meId);
// Stores the remark (an empty text as NULL) in a concurrency transaction of its own, but only while
// the measurement still holds the remark `read` (compared NULL-safe): Changed or Vanished, with
// nothing written, when another workstation changed the remark or deleted the measurement in
// between. Throws FbError.
RowWrite WriteMeasureRemark(FbDatabase &database, int meId, const QVariant &read,
                            const QString &text);

class AbiPage : public QWidget
{
    Q_OBJECT

public:
    AbiPage(DataModule *dm, std::shared_ptr<TickSource> ticks, QWidget *parent = nullptr);
    ~AbiPage() override;

    void ShowRatingLimits();
    void SetGdtExportAction(QAction *action);
    void MeasuresDataChange();
    void LoadProfiles();
    void ShowMeasure();
    void UpdateChartTitles();
    void ShowLegDiastolic(bool visible);
    // The PWV values of the selected measurement again (after the patient's data changed).
    void RefreshPwv();

    void ActNewMeasurementExecute();
    void ActABI_PWVExecute();
    void ActDeleteMeasureExecute();
    void ActEditRemarksExecute();
    void ActFactorExecute();
    void ActPrintMeasureExecute();

    static QColor PwvColor(double value); // red from 14.5 m/s
    static QString Text(int id);

    // One cuff of the detail: labels, chart and stored profile.
    struct CuffView {
        QWidget *Panel = nullptr;
        QLabel *LblSys = nullptr, *LblDia = nullptr, *LblPP = nullptr, *LblPul = nullptr,
               *LblArr = nullptr;
        QLabel *LblDiaCaption = nullptr, *LblDiaUnit = nullptr; // legs: shown for the factors
        CuffChart *Chart = nullptr;
        std::unique_ptr<CuffProfile> Profile;
        bool Arm = false;
        QString Name, FactorName;
    };
    std::array<CuffView, 4> Cuffs; // 0 left arm, 1 right arm, 2 left leg, 3 right leg

    // ---- components ----
    QTableView *GrdMeasures;
    QAction *ActNewMeasurement, *ActABI_PWV, *ActDeleteMeasure, *ActPrintMeasure, *ActEditRemarks,
        *ActFactor;
    QPushButton *BtnNewMeasurement, *BtnAPI_PWV, *BtnDelete, *BtnPrint, *BtnRemarks, *BtnGdtExport;
    QLabel *LblABIRight, *LblABILeft, *LblDiffSysO, *LblDiffDiaO, *LblDiffSysU, *LblPaSize;
    QLabel *LblPWVRight, *LblPWVLeft, *LblPWVRightCaption, *LblPWVLeftCaption, *LblPWVRightUnit,
        *LblPWVLeftUnit;
    QWidget *GrpCfPwv;
    QLabel *LblAoPWV;
    QLabel *LblRemarksCaption, *LblRemarks;
    QWidget *Panel18;
    AbiPrinter *Printer;               // the printout of the selected measurement
    std::array<QLabel *, 4> LblLimits; // the legend's limits, rows 1..4

    // ---- where the list reaches out ----
    // Starts a live run of the mode (0 ABI, 6 ABI + PWV) for the selected patient.
    std::function<void(int mode)> StartRun;
    // The height question before an ABI + PWV run; false when cancelled.
    std::function<bool()> AskPatientHeight;
    // Stores the text of the remark dialog while the dialog is open; false when the store was
    // refused (the text then holds what the dialog is to show: the input, or the remark as it is
    // stored now).
    using RemarkStore = std::function<bool(QString &text)>;
    // The remark dialog: true on OK with the text, after store accepted it.
    std::function<bool(int meId, QString &text, const RemarkStore &store)> EditRemarks;
    // The raw transit times of the selected measurement, modal.
    std::function<void()> showPwvRawData;
    // The zoom of one stored profile, modal.
    std::function<void(CuffProfile &profile)> showZoom;
    // The live frame, told to renew its chart titles while the factors are shown.
    std::function<QWidget *()> LiveFrame;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildComponents();
    // The list's columns at their widths and as wide as their texts, the list as wide as them.
    void FitMeasuresColumns();
    bool HasMeasure() const;
    int SelectedMeId() const;
    void ShowPwv(bool visible);
    void ShowPwvValues();
    void StartAfterPause(int mode, int minimumWaitMs);
    bool StoreRemark(int meId, QVariant &read, QString &text, bool &vanished);

    DataModule *m_dm;
    std::shared_ptr<TickSource> m_ticks;
    QPointer<QAction> m_gdtExportAction;
    bool m_startPending = false;
};
