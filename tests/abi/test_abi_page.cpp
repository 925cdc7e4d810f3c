// The ABI measurement list and its dialogs on a fresh database through the data module: the
// detail and its rating, the PWV rule, delete, remarks, the start actions, the height question
// and the remark templates.
#include "abi_list_support.h"

#include "AbiPage.h"
#include "AppEvents.h"
#include "CuffChart.h"
#include "CuffProfile.h"
#include "CuffZoomDialog.h"
#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "GridTextCheck.h"
#include "MsgBoxHook.h"
#include "PatientHeightDialog.h"
#include "ProgramSupport.h"
#include "RemarkTemplateDialog.h"
#include "RemarkTemplatesDialog.h"
#include "RemarksDialog.h"
#include "SettingsStores.h"
#include "SimTicks.h"
#include "StandardControls.h"
#include "TempDatabase.h"
#include "Translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Patient 7, 175 cm tall, with an ABI limit of 0.9 and a test clock at 100000. Exec writes past
// the queries the list holds open, so SelectPatient has to run before the list shows such a row.
class FraMeasTest : public AbiListTest
{
protected:
    void SetUp() override
    {
        StartDataModule();
        // An ASSERT in StartDataModule leaves only that function; without this check SetUp would
        // go on with a DMMain that may be null.
        if (HasFatalFailure())
            return;
        // Both are globals shared by the tests of the process, and the test of the start actions
        // changes the second, so they are set anew for each test.
        AbiLimit1 = 0.9;
        LastMeasStopTick = 0;
        Exec("insert into patients (pa_id, pa_no, name, prename, pa_size) values "
             "(7, '7', 'Muster', 'Max', 175)");
        // With the last stop at tick 0, the clock stands far beyond the 2 s a start has to wait
        // after a run. The patient must be stored before ShowList, which asserts that patient 7 is
        // found.
        Ticks->Now = 100000;
        ShowList();
    }

    QVariant Value(const QString &sql)
    {
        // A transaction of its own reads what is committed in the database, whatever the open
        // queries of the list still hold.
        FbTransaction tr(Temp.db());
        return FbSelectValue(tr, sql);
    }

    // A measurement of the patient: arms sysArm/80, legs sysLeft and sysRight, baPWV and cfPWV,
    // height; with transit rows when pwv.
    void AddMeasure(int meId, int sysArm, int sysLeft, int sysRight, double pwvL, double pwvR,
                    double cf, double height, bool pwv)
    {
        // meId also serves as the day in March 2026, so it must lie between 1 and 31, and a higher
        // id means a later measurement.
        Exec("insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, "
             "sys_right_top, dia_right_top, sys_left_bottom, sys_right_bottom, bapwv_l, bapwv_r, "
             "cfpwv, current_pa_size) values (:me, 7, :dp, :arm, 80, :arm, 80, :sl, :sr, :pl, "
             ":pr, :cf, :h)",
             {{"me", meId},
              {"dp", QDateTime(QDate(2026, 3, meId), QTime(10, 30))},
              {"arm", sysArm},
              {"sl", sysLeft},
              {"sr", sysRight},
              {"pl", pwvL},
              {"pr", pwvR},
              {"cf", cf},
              {"h", height}});
        // One transit row is enough for these tests. It takes the measurement's id as its own,
        // which keeps pwt_id unique as long as meId is.
        if (pwv)
            Exec("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (:id, :me, 'AL', "
                 "100, 110, 0.1)",
                 {{"id", meId}, {"me", meId}});
        SelectPatient();
    }

    static QString Color(const QLabel *label)
    {
        // Returns what follows the first space of the style sheet, so the label's style must have
        // the form "color: #rrggbb" with nothing after it to equal the colour's name().
        return label->styleSheet().section(QLatin1Char(' '), 1);
    }
};

} // namespace

TEST_F(FraMeasTest, PatientWithoutMeasurementsShowsDashesAndDisablesTheActions)
{
    QAction gdt(QStringLiteral("Export GDT"));
    List->SetGdtExportAction(&gdt);
    // The handler runs again after the action was handed in, so that the checks below see its
    // state for an empty list.
    List->MeasuresDataChange();
    for (QLabel *label : {List->Cuffs[0].LblSys, List->Cuffs[1].LblArr, List->LblABILeft,
                          List->LblDiffSysU, List->LblPaSize})
        EXPECT_EQ(label->text(), QStringLiteral("-")) << label->objectName().toStdString();
    // The list is never shown here, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the label itself is hidden within the list.
    EXPECT_FALSE(List->LblPWVLeft->isVisibleTo(List.get()));
    EXPECT_FALSE(List->GrpCfPwv->isVisibleTo(List.get()));
    for (QAction *action : {List->ActDeleteMeasure, List->ActPrintMeasure, List->ActEditRemarks})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_FALSE(gdt.isEnabled());
    EXPECT_FALSE(List->BtnGdtExport->isEnabled());
    // The expected text comes from the default locale, as its decimal mark depends on it: 0,90 in
    // German, 0.90 in English.
    EXPECT_EQ(List->LblLimits[0]->text(), QLocale().toString(0.9, 'f', 2));
    EXPECT_EQ(List->LblLimits[3]->text(), QLocale().toString(0.5, 'f', 2));
}

// A baPWV of 14.4 is rated green and 14.5 red. The cfPWV value appears when at least one leg
// reaches the ABI limit of 0.9: 89 and 89 over an arm pressure of 100 give 0.89 twice and only
// dashes, while 89 and 90 give 0.90 on the right, which is enough.
TEST_F(FraMeasTest, PwvRatingAndTheCfPwvRule)
{
    struct Case {
        int sysLeft, sysRight;
        double pwvL, pwvR;
        bool pwv;
        QString cf;
    } cases[] = {
        {130, 130, 14.4, 14.5, true, QLocale().toString(9.7, 'f', 1)},
        {89, 89, 14.4, 14.5, true, QStringLiteral("-,-")},           // both ABIs 0.89
        {89, 90, 14.4, 14.5, true, QLocale().toString(9.7, 'f', 1)}, // right ABI 0.90
        {130, 130, 0, 0, false, QString()},                          // no transit rows
    };
    int meId = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(meId);
        AddMeasure(meId, 100, c.sysLeft, c.sysRight, c.pwvL, c.pwvR, 9.7, 175, c.pwv);
        // The rows of the earlier cases stay in the list, so the cursor is moved to the row of
        // this case before its labels are read.
        ASSERT_TRUE(DMMain->QryMeasures->Locate(QStringLiteral("ME_ID"), meId));
        EXPECT_EQ(List->LblPWVLeft->isVisibleTo(List.get()), c.pwv);
        EXPECT_EQ(List->GrpCfPwv->isVisibleTo(List.get()), c.pwv);
        if (c.pwv) {
            EXPECT_EQ(List->LblPWVLeft->text().trimmed(), QLocale().toString(14.4, 'f', 1));
            EXPECT_EQ(Color(List->LblPWVLeft), clGreen.name());
            EXPECT_EQ(Color(List->LblPWVRight), clRed.name());
            EXPECT_EQ(List->LblAoPWV->text().trimmed(), c.cf);
        }
        // After a patient edit the same rule holds.
        QCoreApplication::postEvent(List.get(), new AppEvent(WM_REFRESHPWV));
        // Delivers the posted event within this call, so the check that follows already sees its
        // effect.
        QCoreApplication::sendPostedEvents(List.get());
        EXPECT_EQ(List->LblPWVLeft->isVisibleTo(List.get()), c.pwv);
        ++meId;
    }
}

TEST_F(FraMeasTest, DetailValuesAndTheHeightRange)
{
    struct Case {
        double height;
        QString shown;
    } cases[] = {{300, "-"},
                 {10, "-"},
                 {10.1, QLocale().toString(10.1, 'f', 1) + " cm"},
                 {299.9, QLocale().toString(299.9, 'f', 1) + " cm"}};
    int meId = 1;
    for (const Case &c : cases) {
        AddMeasure(meId, 150, 120, 130, 0, 0, 0, c.height, false);
        ASSERT_TRUE(DMMain->QryMeasures->Locate(QStringLiteral("ME_ID"), meId));
        EXPECT_EQ(List->LblPaSize->text(), c.shown) << c.height;
        ++meId;
    }
    // The pressures are the same in all cases, so the last row serves for these checks. Arms of
    // 150 over 80 give a pulse pressure of 70, legs of 120 and 130 differ by 10, the equal arms by
    // 0, and the left ABI is 120 / 150 = 0.80, below the limit and therefore red.
    EXPECT_EQ(List->Cuffs[0].LblSys->text(), "150");
    EXPECT_EQ(Color(List->Cuffs[0].LblSys), clRed.name());
    EXPECT_EQ(List->Cuffs[0].LblPP->text(), "70");
    EXPECT_EQ(List->LblDiffSysU->text(), "10");
    EXPECT_EQ(List->LblABILeft->text(), QLocale().toString(0.8, 'f', 2));
    EXPECT_EQ(Color(List->LblABILeft), clRed.name());
    EXPECT_EQ(List->LblDiffSysO->text(), "0");
}

// A bar has the sample's time as x and pl times the stored factor as y: 10 * 1.5 = 15 at time 0
// and 20 * 1.5 = 30 at 0.5. The sample at time 0 must not be skipped.
TEST_F(FraMeasTest, StoredProfilesAreDrawnFromTheFirstSample)
{
    AddMeasure(1, 120, 130, 130, 0, 0, 0, 175, false);
    Exec("update measures set osz_factor_left_top = 1.5, mad_left_top = 93 where me_id = 1");
    Exec("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (1, 1, 'AL', 10, 0, "
         "150)");
    Exec("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (2, 1, 'AL', 20, 0.5, "
         "140)");
    SelectPatient();
    const CuffChart *chart = List->Cuffs[0].Chart;
    ASSERT_EQ(chart->Bars().size(), 2);
    EXPECT_EQ(chart->Bars()[0], QPointF(0, 15));
    EXPECT_EQ(chart->Bars()[1], QPointF(0.5, 30));
    // Samples were stored for position AL only, so the next cuff has to stay without bars.
    EXPECT_TRUE(List->Cuffs[1].Chart->Bars().isEmpty());

    // The flag is global; it is on only while the dialog is built and is reset before an ASSERT
    // could leave the test, so that later tests do not inherit it.
    ShowOszFactors = true;
    CuffZoomDialog zoom(DMMain, *List->Cuffs[0].Profile);
    ShowOszFactors = false;
    EXPECT_EQ(zoom.TimeBars.first(), QPointF(0, 15));
    // The second chart takes the pr column as x, here 150, with the same height of 15 as in the
    // time chart.
    EXPECT_EQ(zoom.PressureBars.first(), QPointF(150, 15));
    // Layout gives the rectangles for a fixed size without showing the dialog. The samples come in
    // the order 150, 140, so the first bar lying left of the second means that the axis falls from
    // left to right.
    const CuffChart::Drawing pressure = zoom.CrtAbsolute->Layout(QSizeF(600, 400));
    ASSERT_EQ(pressure.Bars.size(), 2);
    EXPECT_LT(pressure.Bars[0].Rect.center().x(), pressure.Bars[1].Rect.center().x())
        << "the highest pressure stands on the left";
    EXPECT_TRUE(zoom.Title.startsWith(QStringLiteral("linker Arm (F: ")));
    EXPECT_TRUE(zoom.Title.endsWith(QStringLiteral(" - MAD: 93)")));
}

// The measurement gets a row in each of the two sample tables, so that rows left behind in either
// would be noticed. The first round answers No and must keep the measurement, the second answers
// Yes.
TEST_F(FraMeasTest, DeleteAsksAndTakesTheSamplesAlong)
{
    AddMeasure(1, 120, 130, 130, 10, 10, 8, 175, true);
    Exec("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (1, 1, 'AL', 10, 0, "
         "150)");
    ASSERT_TRUE(List->ActDeleteMeasure->isEnabled());

    Boxes.Answer(IDNO);
    List->ActDeleteMeasure->trigger();
    ASSERT_EQ(Boxes.Count(), 1);
    EXPECT_TRUE(Boxes.Last().Text.startsWith(QStringLiteral("Soll die Messung vom ")));
    EXPECT_TRUE(Boxes.Last().Text.endsWith(QStringLiteral(" wirklich gelöscht werden? ")));
    // The mask keeps the button set (0x00F) and the default button (0xF00) and leaves out the
    // icon. The second button, No, has to be the default, so that a quick Enter deletes nothing.
    EXPECT_EQ(Boxes.Last().Flags & 0xF0F, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(Value("select count(*) from measures").toInt(), 1);

    Boxes.Answer(IDYES);
    List->ActDeleteMeasure->trigger();
    EXPECT_EQ(Value("select count(*) from measures").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from pwts").toInt(), 0);
    EXPECT_EQ(Value("select count(*) from osz_profiles").toInt(), 0);
    // The only measurement is gone, so the list must return by itself to its empty state; the test
    // does not call SelectPatient after the deletion.
    EXPECT_FALSE(List->ActDeleteMeasure->isEnabled());
    EXPECT_EQ(List->Cuffs[0].LblSys->text(), "-");
}

TEST_F(FraMeasTest, RemarksAreStoredAndAnEmptyTextStoresNull)
{
    AddMeasure(1, 120, 130, 130, 0, 0, 0, 175, false);
    QString answer = QStringLiteral("Kontrolle in 6 Monaten");
    int seenMeId = 0;
    // Takes the place of the remarks dialog: it puts in the text, hands it to the store callback
    // as OK would and passes on the result. The answer is captured by reference, so clearing it
    // below changes what the second call enters.
    List->EditRemarks = [&](int meId, QString &text, const AbiPage::RemarkStore &store) {
        seenMeId = meId;
        text = answer;
        return store(text);
    };
    List->ActEditRemarks->trigger();
    EXPECT_EQ(seenMeId, 1);
    EXPECT_EQ(Value("select remarks from measures").toString(), answer);
    EXPECT_EQ(List->LblRemarks->text(), answer);

    answer.clear();
    List->ActEditRemarks->trigger();
    // isNull() is needed here, as toString() would give an empty text for a null and for an empty
    // string alike.
    EXPECT_TRUE(Value("select remarks from measures").isNull());
    EXPECT_TRUE(List->LblRemarks->text().isEmpty());
}

// The remark dialog as the program shows it: OK stores through the list's write-back while the
// dialog is open. Another workstation changes or deletes the measurement before OK: nothing is
// overwritten or lost unseen. A changed remark asks whether to load it (No keeps the input, Yes
// shows the remark as stored, which a second OK then replaces); a deleted measurement is told and
// leaves the list once the dialog is closed.
TEST_F(FraMeasTest, RemarkChangedOrDeletedElsewhereIsNeverOverwrittenUnseen)
{
    struct Case {
        const char *Name;
        const char *Elsewhere; // the other workstation's statement
        int Answer;            // to the question after the refused save
        // What the memo holds right after the refused OK: the user's own input after No, the
        // remark as stored after Yes.
        QString MemoAfterRefusal;
        bool SecondOk;     // OK again after the refusal
        // Compared only when SecondOk is false; otherwise the remark saved by the second OK is
        // expected.
        QVariant Stored;   // the measurement's remark afterwards
        int MeasuresAfter; // rows of the list afterwards
        QString Message;   // the start of the message after the refused save
    };
    const QString changed = QStringLiteral("Die Bemerkung wurde inzwischen an einem anderen "
                                           "Arbeitsplatz geändert.");
    const std::vector<Case> cases = {
        {"changed elsewhere, input kept", "update measures set remarks = 'von B' where me_id = 1",
         IDNO, "meine Eingabe", false, "von B", 1, changed},
        {"changed elsewhere, stored remark loaded and replaced",
         "update measures set remarks = 'von B' where me_id = 1", IDYES, "von B", true, "von B", 1,
         changed},
        {"remark taken away elsewhere", "update measures set remarks = null where me_id = 1", IDNO,
         "meine Eingabe", false, QVariant(), 1, changed},
        {"deleted elsewhere", "delete from measures where me_id = 1", IDNO, "meine Eingabe", false,
         QVariant(), 0, "Die Messung wurde inzwischen an einem anderen Arbeitsplatz gelöscht."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case begins with a single measurement whose remark is 'alt'. The old row goes
        // first, so id 1 is free again.
        Exec("delete from measures");
        AddMeasure(1, 120, 130, 130, 0, 0, 0, 175, false);
        Exec("update measures set remarks = 'alt' where me_id = 1");
        SelectPatient();
        List->EditRemarks = [](int meId, QString &text, const AbiPage::RemarkStore &store) {
            return ExecuteMeasRemarksDialog(nullptr, DMMain, meId, text, store) ==
                   QDialog::Accepted;
        };
        // The boxes are counted over the whole test, so each case compares with the count at its
        // start.
        const int boxes = Boxes.Count();
        Boxes.Answer(c.Answer);
        QString memoAfterRefusal;
        bool openAfterRefusal = false;
        // The dialog is modal and holds up trigger() below, so the user's steps are set up
        // beforehand and run while it is open. The other workstation's statement comes after the
        // dialog has read 'alt' and before OK, which is what makes the save collide.
        ModalAnswerer user([&](QWidget *dialog) {
            auto *remarks = qobject_cast<RemarksDialog *>(dialog);
            ASSERT_NE(remarks, nullptr);
            ASSERT_EQ(remarks->MemRemarks->toPlainText(), QStringLiteral("alt"));
            remarks->MemRemarks->setPlainText(QStringLiteral("meine Eingabe"));
            Exec(c.Elsewhere);
            remarks->BtnOk->click();
            // Taken at once after the refused OK, because the steps below close the dialog.
            openAfterRefusal = remarks->isVisible();
            memoAfterRefusal = remarks->MemRemarks->toPlainText();
            // After Yes the dialog goes by the remark it has just loaded, so this second OK meets
            // no conflict and is stored.
            if (c.SecondOk) {
                remarks->MemRemarks->setPlainText(QStringLiteral("neu über B"));
                remarks->BtnOk->click();
            } else {
                remarks->BtnCancel->click();
            }
        });
        List->ActEditRemarks->trigger();
        ASSERT_TRUE(user.Answered());

        EXPECT_TRUE(openAfterRefusal);
        EXPECT_EQ(memoAfterRefusal, c.MemoAfterRefusal);
        // Exactly one message for the case: neither the second OK nor Cancel may bring up another.
        ASSERT_EQ(Boxes.Count(), boxes + 1);
        EXPECT_TRUE(Boxes.Last().Text.startsWith(c.Message)) << qPrintable(Boxes.Last().Text);
        // The mask leaves only the icon bits, so the check holds whatever buttons the box has.
        EXPECT_EQ(Boxes.Last().Flags & 0xF0, MB_ICONWARNING);
        // A remark that is null and a measurement that is gone both give an empty value here; the
        // record count below tells them apart.
        const QVariant stored = Value("select remarks from measures where me_id = 1");
        EXPECT_EQ(stored, c.SecondOk ? QVariant(QStringLiteral("neu über B")) : c.Stored);
        EXPECT_EQ(DMMain->QryMeasures->RecordCount(), c.MeasuresAfter);
        if (c.SecondOk) {
            EXPECT_EQ(List->LblRemarks->text(), QStringLiteral("neu über B"));
        }
    }
}

TEST_F(FraMeasTest, StartActionsWaitAndAskTheHeightFirst)
{
    std::vector<int> started;
    int asked = 0;
    bool heightGiven = false;
    List->StartRun = [&](int mode) { started.push_back(mode); };
    List->AskPatientHeight = [&] {
        ++asked;
        return heightGiven;
    };
    // The height is known and the last stop lies long back, so mode 0 starts within the call,
    // without waiting.
    List->ActNewMeasurementExecute();
    EXPECT_EQ(started, std::vector<int>{0});

    // Height 0: the question comes first; cancelling it starts nothing.
    Exec("update patients set pa_size = 0 where pa_id = 7");
    SelectPatient();
    List->ActABI_PWVExecute();
    // Leaves time for a start that was merely put off to show itself; after a refused question
    // none may come.
    QTest::qWait(400);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(started, std::vector<int>{0});

    // A run that stopped just now: the start waits until 2 s have passed.
    heightGiven = true;
    // 100000 - 1500 = 98500, so the last stop is 1.5 s back and 0.5 s are still missing. The
    // height in the database remains 0; the start goes ahead because the callback now returns
    // true.
    LastMeasStopTick = quint32(Ticks->Now - 1500);
    List->ActABI_PWVExecute();
    // The call has returned and the run has not begun: the start is put off, not made by blocking
    // the caller.
    EXPECT_EQ(started.size(), 1u);
    // qWaitFor keeps the event loop running, which a start put off by a timer needs, and gives up
    // after 3 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.size() == 2; }, 3000));
    // ActABI_PWVExecute starts mode 6, where ActNewMeasurementExecute starts mode 0.
    EXPECT_EQ(started.back(), 6);
}

// Both limits are refused and the nearest values inside them, at one decimal, are accepted. The
// texts use a decimal comma, as the user types it.
TEST_F(FraMeasTest, HeightDialogAcceptsOnlyTheOpenRange)
{
    struct Case {
        const char *text;
        bool accepted;
    } cases[] = {{"10,0", false}, {"300,0", false}, {"10,1", true}, {"299,9", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new dialog for each case, since accept() changes its result; it is called directly,
        // without exec(), so no modal loop is needed.
        PatientHeightDialog dialog(DMMain);
        EXPECT_EQ(dialog.LblPatient->text(), QStringLiteral("Muster, Max"));
        const int boxes = Boxes.Count();
        dialog.EdtSize->setText(QString::fromLatin1(c.text));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        // A refused height gives exactly one message, an accepted one none.
        EXPECT_EQ(Boxes.Count() - boxes, c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(Boxes.Last().Headline, QStringLiteral("Pulswellengeschwindigkeit"));
            EXPECT_EQ(Boxes.Last().Text,
                      QStringLiteral("Bitte geben Sie die richtige Patientengröße an."));
        } else {
            EXPECT_DOUBLE_EQ(Value("select pa_size from patients where pa_id = 7").toDouble(),
                             QString::fromLatin1(c.text).replace(',', '.').toDouble());
        }
    }
}

// Follows one template through its life: saved from an empty remark, given a content, taken over
// into the remark and finally deleted. The steps build on each other through the single row in
// rem_templates.
TEST_F(FraMeasTest, TemplateReplacesTheRemarkAndDeletingTheLastDisablesItsActions)
{
    AddMeasure(1, 120, 130, 130, 0, 0, 0, 175, false);
    Exec("update measures set remarks = 'alt' where me_id = 1");

    // "Als Vorlage speichern" with an empty text asks for a name and confirms the save.
    {
        RemarksDialog remarks(DMMain, 1);
        EXPECT_EQ(remarks.MemRemarks->toPlainText(), QStringLiteral("alt"));
        remarks.MemRemarks->clear();
        // The handler runs while the name dialog is open. The first accept() has no name and must
        // leave the dialog open, or the name could not be entered and accepted afterwards.
        ModalAnswerer name([](QWidget *dialog) {
            auto *template_ = qobject_cast<RemarkTemplateDialog *>(dialog);
            ASSERT_NE(template_, nullptr);
            template_->accept(); // no name: refused
            template_->EdtTemplateName->setText(QStringLiteral("Leer"));
            template_->accept();
        });
        remarks.BtnSaveAsTemplateClick();
        EXPECT_TRUE(name.Answered());
    }
    ASSERT_GE(Boxes.Count(), 2);
    // Looks at the last two boxes in their order: first the request for a name, then the
    // confirmation of the save.
    EXPECT_EQ(Boxes.At(Boxes.Count() - 2).Text, QStringLiteral("Bitte Bezeichung eingeben."));
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("Vorlage <Leer> wurde gespeichert."));
    EXPECT_EQ(Value("select count(*) from rem_templates").toInt(), 1);

    // The template was saved without content; it gets one here that differs from the remark 'alt',
    // so that a replacement can be seen.
    Exec("update rem_templates set te_content = 'Befund unauffällig'");
    RemarksDialog remarks(DMMain, 1);
    ModalAnswerer use([](QWidget *dialog) {
        auto *templates = qobject_cast<RemarkTemplatesDialog *>(dialog);
        ASSERT_NE(templates, nullptr);
        templates->ActUse->trigger();
    });
    remarks.BtnTemplatesClick();
    EXPECT_TRUE(use.Answered());
    EXPECT_EQ(remarks.MemRemarks->toPlainText(), QStringLiteral("Befund unauffällig"));

    // Built without being executed: the dialog has to read the templates and select the only one
    // in its constructor, otherwise its actions would be off.
    RemarkTemplatesDialog templates(DMMain);
    ASSERT_TRUE(templates.ActDelete->isEnabled());
    EXPECT_EQ(templates.MemContent->toPlainText(), QStringLiteral("Befund unauffällig"));
    Boxes.Answer(IDYES);
    templates.ActDelete->trigger();
    EXPECT_EQ(Boxes.Last().Text,
              QStringLiteral("Soll die Vorlage <Leer> wirklich gelöscht werden?"));
    EXPECT_EQ(Value("select count(*) from rem_templates").toInt(), 0);
    // These three actions need a selected template, and none is left.
    for (QAction *action : {templates.ActEdit, templates.ActDelete, templates.ActUse})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
}

TEST_F(FraMeasTest, ListShowsDateAndTimeWholeInGermanAndEnglish)
{
    // Holds the default locale found here. It is put back at the end, because other tests build
    // their expected numbers from the default.
    const QLocale former;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const int language : {langGerman, langEnglish}) {
        // Set before the new frame is made, as the frame takes its titles in the language that is
        // active at that moment.
        DMMain->siLangDispatcher->SetActiveLanguage(language);
        // The program start: the list's titles in the language, then a patient with measurements.
        List.reset();
        // Makes the frame and connects it to the data module again; the connection of the former
        // frame ended when that was destroyed.
        ShowList();
        AddMeasure(1, 120, 110, 112, 0, 0, 0, 175, false);
        AddMeasure(28, 120, 110, 112, 0, 0, 0, 175, false);
        List->resize(1024, 600);
        // Column widths and scroll bars are settled only once the widget is shown and its layout
        // events have been handled.
        List->show();
        QCoreApplication::processEvents();
        const GridQuery *measures = DMMain->QryMeasures;
        ASSERT_EQ(measures->rowCount(), 2);
        // Gives the text the query displays for a cell, found through the field that belongs to
        // the grid's column.
        const auto shown = [measures](const QModelIndex &index) {
            return measures->DisplayText(index.row(), measures->ColumnField(index.column()));
        };
        EXPECT_EQ(CutGridTexts(*List->GrdMeasures, measures->rowCount(), shown), QStringList())
            << language;
        // A maximum of 0 means that nothing can be scrolled sideways: all columns fit into a list
        // 1024 pixels wide.
        EXPECT_EQ(List->GrdMeasures->horizontalScrollBar()->maximum(), 0) << language;
        // Frees the ids 1 and 28 for the round in the next language.
        Exec("delete from measures");
    }
    DMMain->siLangDispatcher->SetActiveLanguage(langGerman);
    QLocale::setDefault(former);
}

// An edited template is stored only over the template as the dialog read it. Changed elsewhere:
// nothing is stored and nothing announced as stored; the user may load the stored template and
// save again. Deleted elsewhere: the user is told, and nothing is stored anew.
TEST_F(FraMeasTest, TemplateChangedOrDeletedElsewhereIsNotAnnouncedAsSaved)
{
    struct Case {
        const char *Name;
        const char *Elsewhere;
        int Answer;
        QString Message;
        // What the two fields show after the refusal: the user's input after No, the template as
        // stored after Yes.
        QString NameAfterRefusal, ContentAfterRefusal;
        bool SecondOk;
        int Templates;  // rows afterwards
        QString Stored; // the template's name afterwards
    };
    const QString changed = QStringLiteral("Die Vorlage wurde inzwischen an einem anderen "
                                           "Arbeitsplatz geändert.");
    const std::vector<Case> cases = {
        {"name changed elsewhere, input kept", "update rem_templates set te_name = 'Name von B'",
         IDNO, changed, "Meine", "mein Inhalt", false, 1, "Name von B"},
        {"content changed elsewhere, stored template loaded",
         "update rem_templates set te_content = 'Inhalt von B'", IDYES, changed, "Befund",
         "Inhalt von B", true, 1, "Meine"},
        {"deleted elsewhere", "delete from rem_templates", IDNO,
         "Die Vorlage wurde inzwischen an einem anderen Arbeitsplatz gelöscht.", "Meine",
         "mein Inhalt", false, 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case begins with the one template 5, named 'Befund' and without content.
        Exec("delete from rem_templates");
        Exec("insert into rem_templates (te_id, te_name, te_content) values (5, 'Befund', null)");
        RemarkTemplateDialog dialog(DMMain, true, true, QString(), 5);
        ASSERT_EQ(dialog.EdtTemplateName->text(), QStringLiteral("Befund"));
        dialog.EdtTemplateName->setText(QStringLiteral("Meine"));
        dialog.MemContent->setPlainText(QStringLiteral("mein Inhalt"));
        // Runs after the dialog has read the template and the user has typed, but before the save,
        // so that accept() finds another state than the one it read.
        Exec(c.Elsewhere);
        const int boxes = Boxes.Count();
        Boxes.Answer(c.Answer);
        dialog.accept();

        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(Boxes.Count(), boxes + 1);
        EXPECT_TRUE(Boxes.Last().Text.startsWith(c.Message)) << qPrintable(Boxes.Last().Text);
        EXPECT_EQ(dialog.EdtTemplateName->text(), c.NameAfterRefusal);
        EXPECT_EQ(dialog.MemContent->toPlainText(), c.ContentAfterRefusal);
        if (c.SecondOk) {
            // Loading has put 'Befund' back into the name, so it is typed again; this save is
            // compared with the template just loaded and goes through.
            dialog.EdtTemplateName->setText(QStringLiteral("Meine"));
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(Boxes.Last().Text, QStringLiteral("Vorlage <Meine> wurde gespeichert."));
        }
        EXPECT_EQ(Value("select count(*) from rem_templates").toInt(), c.Templates);
        // For a deleted template the select finds no row and gives an empty string, as the case
        // expects.
        EXPECT_EQ(Value("select te_name from rem_templates where te_id = 5").toString(), c.Stored);
    }

    // Unchanged elsewhere: stored and announced; a template without content is no conflict.
    Exec("delete from rem_templates");
    Exec("insert into rem_templates (te_id, te_name, te_content) values (5, 'Befund', null)");
    // The content is null in the database, while the memo can only give back an empty text. The
    // comparison before saving has to treat them as equal, or an untouched template would count as
    // changed.
    RemarkTemplateDialog dialog(DMMain, true, true, QString(), 5);
    dialog.EdtTemplateName->setText(QStringLiteral("Meine"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Last().Text, QStringLiteral("Vorlage <Meine> wurde gespeichert."));
    EXPECT_EQ(Value("select te_name from rem_templates where te_id = 5").toString(), "Meine");
}

// The height is stored only over the height the dialog showed: a height changed on another
// workstation is not overwritten unseen, and a patient deleted there is told and leaves the list.
TEST_F(FraMeasTest, HeightChangedOrPatientDeletedElsewhereIsNotOverwritten)
{
    struct Case {
        const char *Name;
        const char *Elsewhere;
        int Answer;
        QString Message;
        // The height in the edit field after the refusal: the typed 168,0 after No, the other
        // workstation's 180,0 after Yes.
        QString ShownAfterRefusal;
        bool SecondOk;
        // The height in the database at the end; empty both for a height taken away and for a
        // deleted patient.
        QVariant Stored;
        int PatientsAfter; // rows of the patient list after the dialog
    };
    const QString changed = QStringLiteral("Die Daten des Patienten wurden inzwischen an einem "
                                           "anderen Arbeitsplatz geändert.");
    const std::vector<Case> cases = {
        {"height changed elsewhere, input kept", "update patients set pa_size = 180", IDNO, changed,
         "168,0", false, 180.0, 1},
        {"height changed elsewhere, loaded and replaced", "update patients set pa_size = 180",
         IDYES, changed, "180,0", true, 169.5, 1},
        {"height taken away elsewhere", "update patients set pa_size = null", IDNO, changed,
         "168,0", false, QVariant(), 1},
        {"patient deleted elsewhere", "delete from patients where pa_id = 7", IDNO,
         "Der Patient wurde inzwischen an einem anderen Arbeitsplatz gelöscht.", "168,0", false,
         QVariant(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The patient is stored anew with 175, because the case before may have changed or deleted
        // the row.
        Exec("delete from patients");
        Exec("insert into patients (pa_id, pa_no, name, prename, pa_size) values "
             "(7, '7', 'Muster', 'Max', 175)");
        SelectPatient();
        const int boxes = Boxes.Count();
        Boxes.Answer(c.Answer);
        QString shownAfterRefusal;
        bool openAfterRefusal = false;
        // Runs while ExecutePaSizeDialog below is waiting. The height changes in the database
        // between the dialog's reading and its accept(), so the 175 it started from is no longer
        // what is stored.
        ModalAnswerer user([&](QWidget *widget) {
            auto *dialog = qobject_cast<PatientHeightDialog *>(widget);
            ASSERT_NE(dialog, nullptr);
            dialog->EdtSize->setText(QStringLiteral("168,0"));
            Exec(c.Elsewhere);
            dialog->accept();
            openAfterRefusal = dialog->isVisible();
            shownAfterRefusal = dialog->EdtSize->text();
            // After Yes the dialog goes by the loaded 180, so 169,5 replaces it without another
            // question; otherwise the dialog is left without saving.
            if (c.SecondOk) {
                dialog->EdtSize->setText(QStringLiteral("169,5"));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        const int result = ExecutePaSizeDialog(nullptr, DMMain);
        ASSERT_TRUE(user.Answered());

        EXPECT_TRUE(openAfterRefusal);
        EXPECT_EQ(shownAfterRefusal, c.ShownAfterRefusal);
        EXPECT_EQ(result == QDialog::Accepted, c.SecondOk);
        ASSERT_EQ(Boxes.Count(), boxes + 1);
        EXPECT_TRUE(Boxes.Last().Text.startsWith(c.Message)) << qPrintable(Boxes.Last().Text);
        EXPECT_EQ(Value("select pa_size from patients where pa_id = 7"), c.Stored);
        // Nothing in the test reads the patient list again before this count, so the dialog call
        // itself has to bring it up to date.
        EXPECT_EQ(DMMain->QryPatients->RecordCount(), c.PatientsAfter);
    }
}
