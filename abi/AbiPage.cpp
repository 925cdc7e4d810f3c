/*
 * Shows the list of measurements with the detail of the selected one: pressures, side differences,
 * ABI, PWV, remark and four cuff charts. MeasuresDataChange takes over a changed selection: it
 * sets the actions, loads the four profiles, whose bars reach the charts through OnBar, then fills
 * the labels and chart titles. The actions start a run after a pause, delete, print or edit the
 * remark, with the list read again after a change in the database. Dialogs and the run itself are
 * reached through callbacks, most of which are tested before use. Cuffs is indexed throughout as
 * left arm, right arm, left leg, right leg.
 */
#include "AbiPage.h"

#include "AbiPrinter.h"
#include "AppEvents.h"
#include "CuffChart.h"
#include "CuffProfile.h"
#include "DataModule.h"
#include "DbErrorTexts.h"
#include "DeviceHelpers.h"
#include "DisplayHelpers.h"
#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "LimitDefaults.h"
#include "ProgramSupport.h"
#include "RowWriteBack.h"
#include "TextFit.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace
{

// Labels of the detail that ShowMeasure fills; "-" when nothing is selected.
const char *const DetailTag = "detail";

// With detail set, the label carries the property by which ShowMeasure finds it and resets it to
// "-". Labels that are hidden instead, or that do not depend on the selection, are created with
// detail = false.
QLabel *NewDetailLabel(const QString &name, QWidget *parent, bool detail = true)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    if (detail)
        label->setProperty(DetailTag, true);
    return label;
}

// The style sheet is replaced as a whole, so a colour from the measurement shown before never
// mixes with the new one.
void SetColored(QLabel *label, const QString &text, const QColor &color)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
}

// One decimal in the user's locale, padded on the left to four characters: 9.46 becomes " 9.5" and
// 12.3 stays "12.3", with the locale's own decimal sign.
QString FormatPwvValue(double value)
{
    return QLocale().toString(value, 'f', 1).rightJustified(4, QLatin1Char(' '));
}

// Rating limit number index (0 to 2), its default while no row is stored.
double LimitSetting(DataModule *dm, int index)
{
    // Index 0 reads LIMIT_1, index 2 reads LIMIT_3. Without a data module an empty text goes to
    // the parser, together with the default for that index.
    const QString name = QStringLiteral("LIMIT_%1").arg(index + 1);
    return ParseAbiLimit(dm ? dm->GetSetting(name) : QString(), AbiLimitDefaults.at(size_t(index)));
}

} // namespace

// The numbers are fixed keys used across this class, with gaps between them; an unknown one gives
// an empty string. Texts 63 to 66 open a bracket that UpdateChartTitles closes, and 74 and 76
// enclose the date in the delete question.
QString AbiPage::Text(int id)
{
    switch (id) {
    case 11:
        return QStringLiteral(" - MAD: ");
    case 20:
        return QStringLiteral("Ja");
    case 21:
        return QStringLiteral("Nein");
    case 63:
        return QStringLiteral("linker Arm (F: ");
    case 64:
        return QStringLiteral("rechter Arm (F: ");
    case 65:
        return QStringLiteral("linkes Bein (F: ");
    case 66:
        return QStringLiteral("rechtes Bein (F: ");
    case 67:
        return QStringLiteral("rechter Arm");
    case 68:
        return QStringLiteral("linker Arm");
    case 69:
        return QStringLiteral("rechtes Bein");
    case 70:
        return QStringLiteral("linkes Bein");
    case 74:
        return QStringLiteral("Soll die Messung vom ");
    case 76:
        return QStringLiteral(" wirklich gelöscht werden? ");
    case 77:
        return QStringLiteral("Nicht näher spezifizierbarer Zugriffskonflikt. ");
    case 78:
        return QStringLiteral("Abhilfe : Erneut versuchen.");
    case 79:
        return QStringLiteral("Die Bemerkung wurde inzwischen an einem anderen Arbeitsplatz "
                              "geändert. Ihre Änderung wurde nicht gespeichert.");
    case 80:
        return QStringLiteral(
            "Soll die aktuelle Bemerkung geladen werden? Ihre Eingaben gehen dabei verloren.");
    case 81:
        return QStringLiteral("Die Messung wurde inzwischen an einem anderen Arbeitsplatz "
                              "gelöscht. Die Bemerkung kann nicht gespeichert werden.");
    default:
        return QString();
    }
}

// The limit itself is already red: 14.5 is red, 14.4 green. The stored value decides, not the text
// rounded to one decimal.
QColor AbiPage::PwvColor(double value)
{
    return value >= 14.5 ? clRed : clGreen;
}

// ---- construction -------------------------------------------------------------------------------

AbiPage::AbiPage(DataModule *dm, std::shared_ptr<TickSource> ticks, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_ticks(ticks ? std::move(ticks) : SystemTicks())
{
    // If the caller gave no tick source, m_ticks holds the system one by now. The profiles and the
    // pause between runs share it, so a substituted source drives both.
    setObjectName(QStringLiteral("FraMeas"));
    // Must come before the loop, which reads the chart pointers that are created here.
    BuildComponents();
    for (int position = 0; position < 4; ++position) {
        CuffView &cuff = Cuffs[size_t(position)];
        cuff.Profile = std::make_unique<CuffProfile>(position, m_ticks);
        CuffChart *chart = cuff.Chart;
        // The chart pointer is captured by value, as the loop's references end with each pass
        // while the callback lives on in the profile.
        cuff.Profile->OnBar = [chart](double x, double y) { chart->AddBar(x, y); };
    }
    // The text numbers run right before left but the cuffs left before right, hence the crossed
    // assignment: position 0 is the left arm and takes text 68.
    Cuffs[0].Name = Text(68);
    Cuffs[1].Name = Text(67);
    Cuffs[2].Name = Text(70);
    Cuffs[3].Name = Text(69);
    Cuffs[0].FactorName = Text(63);
    Cuffs[1].FactorName = Text(64);
    Cuffs[2].FactorName = Text(65);
    Cuffs[3].FactorName = Text(66);
    Printer = new AbiPrinter(*this, m_dm);
    ShowRatingLimits();
    // The profiles are still unloaded here, so the charts get their plain names unless
    // ShowOszFactors is set.
    UpdateChartTitles();
}

AbiPage::~AbiPage() = default;

// Creates the widgets and actions once and wires them. The other methods rely on the pointers set
// here without testing them, except for the parts that exist for arms only.
void AbiPage::BuildComponents()
{
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    GrdMeasures = new QTableView(this);
    GrdMeasures->setObjectName(QStringLiteral("GrdMeasures"));
    GrdMeasures->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdMeasures->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdMeasures->verticalHeader()->hide();
    // The page handles the Delete key of the list in eventFilter.
    GrdMeasures->installEventFilter(this);
    if (m_dm && m_dm->QryMeasures) {
        GrdMeasures->setModel(m_dm->QryMeasures);
        // Has to follow setModel, which installs a selection model of its own, and Qt accepts only
        // a selection model that belongs to the view's current model. Sharing the query's
        // selection model ties the selected row in the list to the query's.
        GrdMeasures->setSelectionModel(m_dm->QryMeasures->SelectionModel());
        // The columns follow the rows and titles the list reads or shows anew.
        connect(m_dm->QryMeasures, &QAbstractItemModel::modelReset, this,
                &AbiPage::FitMeasuresColumns);
        connect(m_dm->QryMeasures, &QAbstractItemModel::headerDataChanged, this,
                &AbiPage::FitMeasuresColumns);
        // The two signals report later changes only; what the query holds already is fitted here.
        FitMeasuresColumns();
    }
    left->addWidget(GrdMeasures, 1);

    // addAction attaches the action to the page, without which its shortcut would have no widget
    // to work in. The object name lets it be found by name.
    auto makeAction = [this](const char *name, const QString &caption) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        return action;
    };
    ActNewMeasurement = makeAction("ActNewMeasurement", QStringLiteral("ABI &Messung "));
    ActABI_PWV = makeAction("ActABI_PWV", QStringLiteral("ABI+PWV-Messung"));
    ActDeleteMeasure = makeAction("ActDeleteMeasure", QStringLiteral("Löschen..."));
    ActPrintMeasure = makeAction("ActPrintMeasure", QStringLiteral("&Drucken..."));
    ActEditRemarks = makeAction("ActEditRemarks", QStringLiteral("Bemerkungen..."));
    // Has neither caption nor button; the page offers it by its shortcut Ctrl+F1.
    ActFactor = makeAction("ActFactor", QString());
    ActFactor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    // The shortcut works while the page or one of its child widgets has the focus, not in the
    // whole window.
    ActFactor->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ActNewMeasurement, &QAction::triggered, this, &AbiPage::ActNewMeasurementExecute);
    connect(ActABI_PWV, &QAction::triggered, this, &AbiPage::ActABI_PWVExecute);
    connect(ActDeleteMeasure, &QAction::triggered, this, &AbiPage::ActDeleteMeasureExecute);
    connect(ActEditRemarks, &QAction::triggered, this, &AbiPage::ActEditRemarksExecute);
    connect(ActFactor, &QAction::triggered, this, &AbiPage::ActFactorExecute);
    connect(ActPrintMeasure, &QAction::triggered, this, &AbiPage::ActPrintMeasureExecute);

    // A button with an action takes over its caption once and follows its enabled state from then
    // on. Code should therefore enable or disable the action, not the button: the next change of
    // the action would overwrite the button's state.
    auto makeButton = [this](const char *name, QAction *action, const QString &caption) {
        auto *button = new QPushButton(action ? action->text() : caption, this);
        button->setObjectName(QString::fromLatin1(name));
        if (action) {
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
            connect(action, &QAction::changed, button,
                    [button, action] { button->setEnabled(action->isEnabled()); });
            // The changed signal does not fire for the state the action already has, so it is
            // copied once.
            button->setEnabled(action->isEnabled());
        }
        return button;
    };
    BtnNewMeasurement = makeButton("BtnNewMeasurement", ActNewMeasurement, QString());
    BtnAPI_PWV = makeButton("BtnAPI_PWV", ActABI_PWV, QString());
    BtnDelete = makeButton("BtnDelete", ActDeleteMeasure, QString());
    BtnPrint = makeButton("BtnPrint", ActPrintMeasure, QString());
    BtnRemarks = makeButton("BtnRemarks", ActEditRemarks, QString());
    // Created without an action and disabled; SetGdtExportAction supplies the action, caption and
    // state later.
    BtnGdtExport = makeButton("BtnGdtExport", nullptr, QStringLiteral("Export GDT"));
    BtnGdtExport->setEnabled(false);
    auto *buttons = new QGridLayout;
    buttons->addWidget(BtnNewMeasurement, 0, 0);
    buttons->addWidget(BtnAPI_PWV, 0, 1);
    buttons->addWidget(BtnDelete, 1, 0);
    buttons->addWidget(BtnPrint, 1, 1);
    buttons->addWidget(BtnRemarks, 2, 0);
    buttons->addWidget(BtnGdtExport, 2, 1);
    left->addLayout(buttons);

    // The rating legend.
    Panel18 = new QWidget(this);
    Panel18->setObjectName(QStringLiteral("Panel18"));
    auto *legend = new QGridLayout(Panel18);
    legend->addWidget(new QLabel(QStringLiteral("ABI-Beurteilung"), Panel18), 0, 0, 1, 3);
    // Read with the limits of ShowRatingLimits, the legend says: above limit 1, above limit 2,
    // above limit 3, and below limit 3.
    const char *const signs[4] = {">", ">", ">", "<"};
    const char *const classes[4] = {"Keine PAVK", "Leichte PAVK", "Mittelschwere PAVK",
                                    "Schwere PAVK"};
    for (int row = 0; row < 4; ++row) {
        legend->addWidget(new QLabel(QString::fromLatin1(signs[row]), Panel18), row + 1, 0);
        // Not a detail label: the limits apply with or without a selected measurement and must not
        // turn into "-".
        LblLimits[size_t(row)] =
            NewDetailLabel(QStringLiteral("LblLimit%1").arg(row + 1), Panel18, false);
        legend->addWidget(LblLimits[size_t(row)], row + 1, 1);
        legend->addWidget(new QLabel(QString::fromUtf8(classes[row]), Panel18), row + 1, 2);
    }
    left->addWidget(Panel18);
    layout->addLayout(left, 1);

    auto *detail = new QVBoxLayout;
    auto *cuffs = new QGridLayout;
    // Each cuff takes two grid columns, the panel at Column and its chart at Column + 1, which is
    // why the columns are 0 and 2. Position is the index into Cuffs and differs from the screen
    // order: the right limbs stand on the left.
    struct Build {
        int Position;
        const char *Panel, *Chart;
        int Row, Column;
    } builds[] = {
        {1, "PnlArmRight", "CrtArmRight", 0, 0},
        {0, "PnlArmLeft", "CrtArmLeft", 0, 2},
        {3, "PnlLegRight", "CrtLegRight", 1, 0},
        {2, "PnlLegLeft", "CrtLegLeft", 1, 2},
    };
    for (const Build &b : builds) {
        CuffView &cuff = Cuffs[size_t(b.Position)];
        const QString name = QString::fromLatin1(b.Panel);
        // Positions 0 and 1 are the arms. The flag decides below which labels the cuff gets.
        cuff.Arm = b.Position < 2;
        cuff.Panel = new QWidget(this);
        cuff.Panel->setObjectName(name);
        auto *grid = new QGridLayout(cuff.Panel);
        cuff.LblSys = NewDetailLabel(name + QStringLiteral("Sys"), cuff.Panel);
        grid->addWidget(new QLabel(QStringLiteral("SYS"), cuff.Panel), 0, 0);
        grid->addWidget(cuff.LblSys, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("mmHg"), cuff.Panel), 0, 2);
        // For a leg this is no detail label: ShowLegDiastolic fills it when it makes it visible,
        // and ShowMeasure leaves it alone.
        cuff.LblDia = NewDetailLabel(name + QStringLiteral("Dia"), cuff.Panel, cuff.Arm);
        cuff.LblDiaCaption = new QLabel(QStringLiteral("DIA"), cuff.Panel);
        cuff.LblDiaUnit = new QLabel(QStringLiteral("mmHg"), cuff.Panel);
        grid->addWidget(cuff.LblDiaCaption, 1, 0);
        grid->addWidget(cuff.LblDia, 1, 1);
        grid->addWidget(cuff.LblDiaUnit, 1, 2);
        // Pulse pressure, pulse and arrhythmia are created for arms only. Code that runs over all
        // four cuffs must not use these three pointers for a leg.
        if (cuff.Arm) {
            cuff.LblPP = NewDetailLabel(name + QStringLiteral("PP"), cuff.Panel);
            cuff.LblPul = NewDetailLabel(name + QStringLiteral("Pul"), cuff.Panel);
            cuff.LblArr = NewDetailLabel(name + QStringLiteral("Arr"), cuff.Panel);
            grid->addWidget(new QLabel(QStringLiteral("PP"), cuff.Panel), 2, 0);
            grid->addWidget(cuff.LblPP, 2, 1);
            grid->addWidget(new QLabel(QStringLiteral("Puls"), cuff.Panel), 3, 0);
            grid->addWidget(cuff.LblPul, 3, 1);
            grid->addWidget(new QLabel(QStringLiteral("1/min"), cuff.Panel), 3, 2);
            grid->addWidget(new QLabel(QStringLiteral("Arrhythmie"), cuff.Panel), 4, 0);
            grid->addWidget(cuff.LblArr, 4, 1);
        } else {
            // The diastolic pressure of a leg is created hidden and appears only while ActFactor
            // shows the oscillation factors.
            for (QWidget *widget :
                 {static_cast<QWidget *>(cuff.LblDia), static_cast<QWidget *>(cuff.LblDiaCaption),
                  static_cast<QWidget *>(cuff.LblDiaUnit)})
                widget->hide();
        }
        cuff.Chart = new CuffChart(this);
        cuff.Chart->setObjectName(QString::fromLatin1(b.Chart));
        // A click on the chart opens the zoom through eventFilter.
        cuff.Chart->installEventFilter(this);
        cuffs->addWidget(cuff.Panel, b.Row, b.Column);
        cuffs->addWidget(cuff.Chart, b.Row, b.Column + 1);
    }
    detail->addLayout(cuffs, 1);

    auto *results = new QGridLayout;
    LblABIRight = NewDetailLabel(QStringLiteral("LblABIRight"), this);
    LblABILeft = NewDetailLabel(QStringLiteral("LblABILeft"), this);
    LblDiffSysO = NewDetailLabel(QStringLiteral("LblDiffSysO"), this);
    LblDiffDiaO = NewDetailLabel(QStringLiteral("LblDiffDiaO"), this);
    LblDiffSysU = NewDetailLabel(QStringLiteral("LblDiffSysU"), this);
    LblPaSize = NewDetailLabel(QStringLiteral("LblPaSize"), this);
    // The two PWV labels and LblAoPWV are hidden as a group without values, so they do not take
    // part in the reset to "-".
    LblPWVRight = NewDetailLabel(QStringLiteral("LblPWVRight"), this, false);
    LblPWVLeft = NewDetailLabel(QStringLiteral("LblPWVLeft"), this, false);
    LblPWVRightCaption = new QLabel(QStringLiteral("baPWV"), this);
    LblPWVLeftCaption = new QLabel(QStringLiteral("baPWV"), this);
    LblPWVRightUnit = new QLabel(QStringLiteral("[m/s]"), this);
    LblPWVLeftUnit = new QLabel(QStringLiteral("[m/s]"), this);
    GrpCfPwv = new QWidget(this);
    GrpCfPwv->setObjectName(QStringLiteral("GrpCfPwv"));
    auto *cf = new QHBoxLayout(GrpCfPwv);
    cf->addWidget(new QLabel(QStringLiteral("cfPWV_calc"), GrpCfPwv));
    LblAoPWV = NewDetailLabel(QStringLiteral("LblAoPWV"), GrpCfPwv, false);
    cf->addWidget(LblAoPWV);
    cf->addWidget(new QLabel(QStringLiteral("[m/s]"), GrpCfPwv));
    results->addWidget(new QLabel(QStringLiteral("ABI rechts"), this), 0, 0);
    results->addWidget(LblABIRight, 0, 1);
    results->addWidget(LblDiffSysO, 0, 2);
    results->addWidget(LblDiffDiaO, 0, 3);
    results->addWidget(LblDiffSysU, 0, 4);
    results->addWidget(new QLabel(QStringLiteral("ABI links"), this), 0, 5);
    results->addWidget(LblABILeft, 0, 6);
    results->addWidget(LblPWVRightCaption, 1, 0);
    results->addWidget(LblPWVRight, 1, 1);
    results->addWidget(LblPWVRightUnit, 1, 2);
    results->addWidget(GrpCfPwv, 1, 3);
    results->addWidget(LblPWVLeftCaption, 1, 4);
    results->addWidget(LblPWVLeft, 1, 5);
    results->addWidget(LblPWVLeftUnit, 1, 6);
    results->addWidget(new QLabel(QStringLiteral("Größe"), this), 2, 0);
    results->addWidget(LblPaSize, 2, 1);
    detail->addLayout(results);
    LblRemarksCaption = new QLabel(QStringLiteral("Bemerkung"), this);
    LblRemarksCaption->setObjectName(QStringLiteral("LblRemarksCaption"));
    LblRemarks = new QLabel(this);
    LblRemarks->setObjectName(QStringLiteral("LblRemarks"));
    LblRemarks->setWordWrap(true);
    // A QLabel has no clicked signal; the filter lets a click on the caption or the text open the
    // remark for editing.
    for (QLabel *label : {LblRemarksCaption, LblRemarks})
        label->installEventFilter(this);
    detail->addWidget(LblRemarksCaption);
    detail->addWidget(LblRemarks);
    layout->addLayout(detail, 3);
    // No measurement has been evaluated yet, so the PWV group starts hidden.
    ShowPwv(false);
}

// ---- showing the selected measurement -----------------------------------------------------------

void AbiPage::ShowRatingLimits()
{
    const double limit1 = LimitSetting(m_dm, 0);
    const double limit2 = LimitSetting(m_dm, 1);
    const double limit3 = LimitSetting(m_dm, 2);
    // Three limits separate four classes. The last two rows share limit 3, one as its lower bound
    // and the other as its upper.
    const double limits[4] = {limit1, limit2, limit3, limit3};
    for (size_t row = 0; row < 4; ++row)
        LblLimits[row]->setText(QLocale().toString(limits[row], 'f', 2));
}

void AbiPage::SetGdtExportAction(QAction *action)
{
    // Otherwise a click would still trigger the former action besides the new one.
    if (m_gdtExportAction)
        disconnect(BtnGdtExport, nullptr, m_gdtExportAction, nullptr);
    m_gdtExportAction = action;
    if (!action)
        return;
    BtnGdtExport->setText(action->text().isEmpty() ? QStringLiteral("Export GDT") : action->text());
    connect(BtnGdtExport, &QPushButton::clicked, action, &QAction::trigger);
    // The button is the context object, so the connection ends when either the action or the
    // button is destroyed.
    connect(action, &QAction::changed, BtnGdtExport,
            [this, action] { BtnGdtExport->setEnabled(action->isEnabled()); });
    BtnGdtExport->setEnabled(action->isEnabled());
}

// Runs whenever the query resets or its titles change, and once at construction. It returns
// without effect if the grid does not show this query.
void AbiPage::FitMeasuresColumns()
{
    GridQuery *measures = m_dm ? m_dm->QryMeasures : nullptr;
    if (!measures || GrdMeasures->model() != measures)
        return;
    measures->SetupGrid(GrdMeasures);
    // The list is as wide as its columns need: a date and time are never cut.
    GrdMeasures->setMinimumWidth(
        GridWidthFor(GrdMeasures, FitColumnsToTexts(GrdMeasures, measures->FetchedCount())));
}

// True means that the data module and the query exist, the query is open and it stands on a row.
// Code that has seen true uses m_dm->QryMeasures without further tests.
bool AbiPage::HasMeasure() const
{
    const GridQuery *measures = m_dm ? m_dm->QryMeasures : nullptr;
    return measures && measures->Active() && measures->HasCurrentRow();
}

// 0 stands for no selection; LoadProfiles passes it on as such and ShowPwvValues skips its query.
int AbiPage::SelectedMeId() const
{
    return HasMeasure() ? m_dm->QryMeasures->AsInteger(QStringLiteral("ME_ID")) : 0;
}

void AbiPage::MeasuresDataChange()
{
    const bool selected = HasMeasure();
    ActDeleteMeasure->setEnabled(selected);
    ActPrintMeasure->setEnabled(selected);
    ActEditRemarks->setEnabled(selected);
    if (m_gdtExportAction) {
        const GridQuery *patients = m_dm ? m_dm->QryPatients : nullptr;
        // Export needs a selected measurement, and in addition either PermanentGdtExport or a
        // current patient whose PA_ID equals GdtPatientId. With neither of the two, the action is
        // disabled even though a measurement is selected.
        const bool gdtPatient = patients && patients->Active() && patients->HasCurrentRow() &&
                                patients->AsInteger(QStringLiteral("PA_ID")) == GdtPatientId;
        m_gdtExportAction->setEnabled(selected && (PermanentGdtExport || gdtPatient));
    }
    // The profiles come before the titles, which read the factor and mad from them; the other way
    // round, the titles would show the previous measurement's values.
    LoadProfiles();
    ShowMeasure();
    UpdateChartTitles();
}

void AbiPage::LoadProfiles()
{
    const int meId = SelectedMeId();
    for (CuffView &cuff : Cuffs) {
        // Emptied before loading, so that bars added through OnBar during the load are kept and
        // those of the last measurement are gone.
        cuff.Chart->ClearSeries();
        if (m_dm && m_dm->Transaction)
            cuff.Profile->LoadProfile(*m_dm->Transaction, meId);
        else
            cuff.Profile->ResetProfile();
        const auto &samples = cuff.Profile->Samples;
        // Half a unit is left free on both sides so that the first and last bars are not cut: with
        // a last sample at 30 the axis runs from -0.5 to 30.5. This takes the last sample as the
        // latest one. Without samples it ends at 16.
        cuff.Chart->SetBottomAxis(-0.5, samples.empty() ? 16 : samples.back().m_time + 0.5);
    }
}

// One switch for values, captions and units of the PWV, so none of them is left standing alone.
// Hiding GrpCfPwv hides the labels inside it as well.
void AbiPage::ShowPwv(bool visible)
{
    for (QWidget *widget :
         {static_cast<QWidget *>(LblPWVRight), static_cast<QWidget *>(LblPWVLeft),
          static_cast<QWidget *>(LblPWVRightCaption), static_cast<QWidget *>(LblPWVLeftCaption),
          static_cast<QWidget *>(LblPWVRightUnit), static_cast<QWidget *>(LblPWVLeftUnit),
          GrpCfPwv})
        widget->setVisible(visible);
}

void AbiPage::ShowMeasure()
{
    // The search goes down through the nested panels, so it also finds the labels of the cuffs.
    // Plain captions turn up too and are sorted out by the property.
    const QList<QLabel *> details = findChildren<QLabel *>();
    if (!HasMeasure()) {
        for (QLabel *label : details) {
            if (label->property(DetailTag).toBool())
                SetColored(label, QStringLiteral("-"), clBlack);
        }
        // The remark is no detail label and becomes empty instead of "-".
        LblRemarks->clear();
        ShowPwv(false);
        return;
    }
    const GridQuery &q = *m_dm->QryMeasures;
    auto value = [&q](const char *field) { return q.FieldByName(QString::fromLatin1(field)); };
    // A missing pressure is shown as a black 0, without asking the colour function. A stored
    // value, even a stored 0, gets the colour of its rating.
    auto showPressure = [](QLabel *label, const QVariant &v, QColor (*color)(int)) {
        if (v.isNull() || !v.isValid())
            SetColored(label, QStringLiteral("0"), clBlack);
        else
            SetColored(label, QString::number(v.toInt()), color(v.toInt()));
    };
    // Without a date the arrhythmia reads "-" rather than "Nein", and the colour function is told
    // the same.
    const bool noDate = value("DATE_PRE").isNull();
    struct ArmColumns {
        int Position;
        const char *Sys, *Dia, *Puls, *Arr;
    } arms[] = {{0, "SYS_LEFT_TOP", "DIA_LEFT_TOP", "PULS_LEFT_TOP", "ARRHYTHM_LEFT_TOP"},
                {1, "SYS_RIGHT_TOP", "DIA_RIGHT_TOP", "PULS_RIGHT_TOP", "ARRHYTHM_RIGHT_TOP"}};
    for (const ArmColumns &arm : arms) {
        CuffView &cuff = Cuffs[size_t(arm.Position)];
        showPressure(cuff.LblSys, value(arm.Sys), SysColor);
        showPressure(cuff.LblDia, value(arm.Dia), DiaColor);
        // NULL converts to 0 here: 135 over 85 gives 50, but 135 without a diastolic value gives
        // 135.
        const int pp = value(arm.Sys).toInt() - value(arm.Dia).toInt();
        SetColored(cuff.LblPP, QString::number(pp), PulsePressureColor(pp));
        SetColored(cuff.LblPul, QString::number(value(arm.Puls).toInt()), clBlack);
        const int arr = value(arm.Arr).toInt();
        SetColored(cuff.LblArr, noDate ? QStringLiteral("-") : (arr != 0 ? Text(20) : Text(21)),
                   ArrhythmiaColor(noDate, arr));
    }
    // Only the systolic pressure of the legs is shown here; their diastolic labels belong to
    // ShowLegDiastolic.
    showPressure(Cuffs[2].LblSys, value("SYS_LEFT_BOTTOM"), SysColor);
    showPressure(Cuffs[3].LblSys, value("SYS_RIGHT_BOTTOM"), SysColor);

    // The sign is dropped, so the order of the sides does not matter: 128 and 135 give 7 either
    // way. A missing side counts as 0, and the difference is then the other side's full pressure.
    auto difference = [](QLabel *label, int a, int b) {
        const int d = std::abs(a - b);
        SetColored(label, QString::number(d), SideDiffColor(d));
    };
    const int sysLA = value("SYS_LEFT_TOP").toInt(), sysRA = value("SYS_RIGHT_TOP").toInt();
    const int sysLL = value("SYS_LEFT_BOTTOM").toInt(), sysRL = value("SYS_RIGHT_BOTTOM").toInt();
    difference(LblDiffSysO, sysLA, sysRA);
    difference(LblDiffDiaO, value("DIA_LEFT_TOP").toInt(), value("DIA_RIGHT_TOP").toInt());
    difference(LblDiffSysU, sysLL, sysRL);

    // Heights outside 10 to 300 cm, both bounds excluded, are taken as not entered. NULL converts
    // to 0 and so gives "-" too.
    const double height = value("CURRENT_PA_SIZE").toDouble();
    SetColored(LblPaSize,
               height > 10 && height < 300
                   ? QLocale().toString(height, 'f', 1) + QStringLiteral(" cm")
                   : QStringLiteral("-"),
               clBlack);

    // Both sides are rated against the same pair of arm pressures; only the leg pressure differs.
    const double abiLeft = RatioToMax(sysLA, sysRA, sysLL);
    const double abiRight = RatioToMax(sysLA, sysRA, sysRL);
    SetColored(LblABILeft, QLocale().toString(abiLeft, 'f', 2), AbiColor(abiLeft));
    SetColored(LblABIRight, QLocale().toString(abiRight, 'f', 2), AbiColor(abiRight));

    // Kept in a method of its own so that RefreshPwv can renew these values without rebuilding the
    // rest of the detail.
    ShowPwvValues();
    LblRemarks->setText(value("REMARKS").toString());
}

// The PWV values are shown only for a measurement with transit samples; the columns of one
// without hold 0.
void AbiPage::ShowPwvValues()
{
    const int meId = SelectedMeId();
    // The tests run from left to right, so without a selection or data module no query is sent.
    // The select on rdb$database, a table with one row, yields 1 or 0 even if pwts has no matching
    // row.
    const bool withPwv =
        meId != 0 && m_dm &&
        m_dm->SelectOneInt(QStringLiteral("select case when exists(select 1 from pwts where me_id "
                                          "= :meid) then 1 else 0 end from rdb$database"),
                           {{QStringLiteral("meid"), meId}}) == 1;
    if (!withPwv) {
        ShowPwv(false);
        return;
    }
    const GridQuery &q = *m_dm->QryMeasures;
    const double left = q.AsFloat(QStringLiteral("BAPWV_L"));
    const double right = q.AsFloat(QStringLiteral("BAPWV_R"));
    SetColored(LblPWVLeft, FormatPwvValue(left), PwvColor(left));
    SetColored(LblPWVRight, FormatPwvValue(right), PwvColor(right));
    // The ABI of both sides is worked out again from the current row, as RefreshPwv gets here
    // without going through ShowMeasure.
    const int sysLA = q.AsInteger(QStringLiteral("SYS_LEFT_TOP"));
    const int sysRA = q.AsInteger(QStringLiteral("SYS_RIGHT_TOP"));
    const double abiLeft = RatioToMax(sysLA, sysRA, q.AsInteger(QStringLiteral("SYS_LEFT_BOTTOM")));
    const double abiRight =
        RatioToMax(sysLA, sysRA, q.AsInteger(QStringLiteral("SYS_RIGHT_BOTTOM")));
    // The cfPWV is withheld only if both sides are below 0.9: 0.85 and 0.88 give "-,-", while 0.85
    // and 0.95 show the value. Exactly 0.9 counts as not below.
    if (abiLeft < 0.9 && abiRight < 0.9) {
        LblAoPWV->setText(QStringLiteral("-,-"));
        // Removes the rating colour that an earlier measurement may have left on the label.
        LblAoPWV->setStyleSheet(QString());
    } else {
        const double cf = q.AsFloat(QStringLiteral("CFPWV"));
        SetColored(LblAoPWV, FormatPwvValue(cf), CfPwvColor(cf));
    }
    // Made visible last, when the labels already hold the values of this measurement.
    ShowPwv(true);
}

// Answers WM_REFRESHPWV: the samples are looked up in the database again, while the PWV columns
// are taken from the row the list already holds.
void AbiPage::RefreshPwv()
{
    if (HasMeasure())
        ShowPwvValues();
    else
        ShowPwv(false);
}

// Must be called again after the profiles were loaded or ShowOszFactors was switched, as the title
// is a text put together once.
void AbiPage::UpdateChartTitles()
{
    for (CuffView &cuff : Cuffs) {
        if (!ShowOszFactors) {
            cuff.Chart->SetTitle(cuff.Name);
            continue;
        }
        // A factor of 0.55 and a mad of 87 at position 0 give "linker Arm (F: 0.550 - MAD: 87)",
        // with the decimal sign of the locale. The factor is padded to five characters.
        cuff.Chart->SetTitle(cuff.FactorName +
                             QLocale().toString(cuff.Profile->m_factor, 'f', 3).rightJustified(5) +
                             Text(11) + QString::number(cuff.Profile->mad) + QLatin1Char(')'));
    }
}

void AbiPage::ShowLegDiastolic(bool visible)
{
    const char *const columns[2] = {"DIA_LEFT_BOTTOM", "DIA_RIGHT_BOTTOM"};
    for (size_t leg = 0; leg < 2; ++leg) {
        // The legs follow the two arms in Cuffs, so leg 0 is position 2, the left one, matching
        // the order of the columns.
        CuffView &cuff = Cuffs[2 + leg];
        for (QWidget *widget :
             {static_cast<QWidget *>(cuff.LblDia), static_cast<QWidget *>(cuff.LblDiaCaption),
              static_cast<QWidget *>(cuff.LblDiaUnit)})
            widget->setVisible(visible);
        // Hidden labels keep their old text; it is written anew each time they are shown.
        if (!visible)
            continue;
        // Without a measurement the variant stays invalid and is treated like NULL below: a black
        // 0.
        const QVariant value =
            HasMeasure() ? m_dm->QryMeasures->FieldByName(QString::fromLatin1(columns[leg]))
                         : QVariant();
        if (value.isNull() || !value.isValid())
            SetColored(cuff.LblDia, QStringLiteral("0"), clBlack);
        else
            SetColored(cuff.LblDia, QString::number(value.toInt()), DiaColor(value.toInt()));
    }
}

// ---- actions ------------------------------------------------------------------------------------

// A new run starts no earlier than 2 s after the last one stopped; the wait shows the hourglass
// and leaves the GUI running.
void AbiPage::StartAfterPause(int mode, int minimumWaitMs)
{
    // Further clicks during the wait are dropped. Otherwise several runs would be started, and the
    // hourglass set more than once.
    if (m_startPending)
        return;
    const qint64 since = m_ticks->TickCount() - qint64(LastMeasStopTick);
    // The longer of the two waits counts. With a minimum of 250, a stop 500 ms ago gives 1500 ms
    // and one 5000 ms ago gives 250 ms, since 2000 - 5000 is negative. With a minimum of 0 the
    // latter starts at once.
    const int wait = int(qMax<qint64>(minimumWaitMs, 2000 - since));
    // Flag and cursor are reset before StartRun, so the run begins with the normal cursor and,
    // while it is still executing, a new start is not blocked by this one. The timer has the page
    // as its context and does not call this once the page is gone.
    auto start = [this, mode] {
        m_startPending = false;
        QApplication::restoreOverrideCursor();
        if (StartRun)
            StartRun(mode);
    };
    m_startPending = true;
    // Override cursors form a stack; this one is taken off again by the single restore in start.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // With nothing to wait for, the run starts within this call, not by way of the event loop.
    if (wait <= 0)
        start();
    else
        QTimer::singleShot(wait, this, start);
}

void AbiPage::ActNewMeasurementExecute()
{
    // Mode 0 without a minimum wait; only the rest of the 2 s since the last stop applies.
    StartAfterPause(0, 0);
}

void AbiPage::ActABI_PWVExecute()
{
    const GridQuery *patients = m_dm ? m_dm->QryPatients : nullptr;
    const bool selected = patients && patients->Active() && patients->HasCurrentRow();
    // A height below 10 counts as not entered and is asked for before the run. If the question is
    // declined, or no callback is there to ask it, the run does not start. Without a current
    // patient nothing is asked.
    if (selected && patients->AsFloat(QStringLiteral("PA_SIZE")) < 10 &&
        !(AskPatientHeight && AskPatientHeight()))
        return;
    // Mode 6 waits at least 250 ms, even if the last run stopped long ago.
    StartAfterPause(6, 250);
}

void AbiPage::ActDeleteMeasureExecute()
{
    if (!HasMeasure() || !m_dm || !m_dm->Connection)
        return;
    // Taken before the question, so the measurement that is deleted is the one whose date was
    // shown, even if the selection moves while the box is open.
    const int meId = SelectedMeId();
    const QString date =
        m_dm->QryMeasures->DisplayText(m_dm->QryMeasures->CurrentRow(), QStringLiteral("DATE_PRE"));
    // "No" is the preselected button, and without a message callback the answer is taken as no:
    // nothing is deleted unconfirmed.
    const int answer = MsgBox ? MsgBox(Text(74) + date + Text(76),
                                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, window())
                              : IDNO;
    if (answer != IDYES)
        return;
    FbTransaction transaction(*m_dm->Connection, FbIsolation::Concurrency);
    try {
        // Declared inside the try block, so the statement is already destroyed when a handler
        // rolls the transaction back.
        FbQuery statement(transaction, QStringLiteral("delete from measures where me_id = :meid"));
        statement.setParam(QStringLiteral("meid"), meId);
        statement.execute();
        transaction.commit();
    } catch (const FbError &error) {
        // The rollback comes before the message, so the transaction does not stay open while the
        // user reads it.
        transaction.rollback();
        ShowDbError(error);
        return;
    } catch (const std::exception &) {
        // Errors other than FbError carry no database details to show; the user gets the general
        // advice to try again.
        transaction.rollback();
        if (MsgBox)
            MsgBox(QStringLiteral("\r\n") + Text(77) + QStringLiteral("\r\n") + Text(78),
                   MB_OK | MB_ICONWARNING, window());
        return;
    }
    // Reached only after the commit, so the list is read without the deleted row.
    m_dm->QryMeasures->Refresh();
}

// Returned as a variant because NULL must stay distinguishable from an empty text: the value
// serves later as the comparison in WriteMeasureRemark.
QVariant ReadMeasureRemark(FbTransaction &transaction, int meId)
{
    return FbSelectValue(transaction,
                         QStringLiteral("select remarks from measures where me_id = :meid"),
                         {{QStringLiteral("meid"), meId}});
}

// Stores the text only if the remark is still the one given in read, so a change made at another
// workplace meanwhile is not overwritten. read has to be the value as it came from the database,
// not a text built from it.
RowWrite WriteMeasureRemark(FbDatabase &database, int meId, const QVariant &read,
                            const QString &text)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    // "is not distinct from" also matches NULL with NULL. With "=" a measurement without a remark
    // could never get its first one.
    FbQuery statement(transaction,
                      QStringLiteral("update measures set remarks = :remarks where (me_id = :meid) "
                                     "and (remarks is not distinct from :old_remarks)"));
    // An emptied remark is stored as NULL, not as an empty string.
    statement.setParam(QStringLiteral("remarks"), text.isEmpty() ? QVariant() : QVariant(text));
    statement.setParam(QStringLiteral("meid"), meId);
    statement.setParam(QStringLiteral("old_remarks"), read);
    statement.execute();
    // A count of 0 alone does not tell whether the remark was changed or the measurement deleted,
    // so a query for the row itself goes along, in the same transaction.
    const RowWrite written =
        RowWriteOutcome(statement.rowsAffected(), transaction,
                        QStringLiteral("select 1 from measures where me_id = :meid"),
                        {{QStringLiteral("meid"), meId}});
    if (written == RowWrite::Written)
        transaction.commit();
    return written; // otherwise the transaction rolls back on its way out
}

// One attempt to store from within the dialog. True means written; on false, read and text may
// have been replaced by the stored remark, and vanished tells whether the measurement is gone.
bool AbiPage::StoreRemark(int meId, QVariant &read, QString &text, bool &vanished)
{
    const RowWrite written = WriteMeasureRemark(*m_dm->Connection, meId, read, text);
    if (written == RowWrite::Written)
        return true;
    // Set on each refused attempt, so the caller sees the outcome of the latest one.
    vanished = written == RowWrite::Vanished;
    // The dialog stays open with the input, or shows the remark as it is stored now; the message
    // belongs to the dialog.
    QWidget *dialog = QApplication::activeModalWidget();
    if (AskAfterRefusedWrite(dialog ? dialog : window(), written, Text(79), Text(80), Text(81))) {
        // The remark just read becomes the new basis of comparison, so the next attempt can
        // succeed. If reloading is declined, read stays as it was, and another attempt is refused
        // for as long as the stored remark differs from it.
        read = ReadMeasureRemark(*m_dm->Transaction, meId);
        text = read.toString();
    }
    return false;
}

void AbiPage::ActEditRemarksExecute()
{
    if (!HasMeasure() || !m_dm || !m_dm->Connection || !EditRemarks)
        return;
    // Fixed for the whole dialog: reading, writing and reloading concern this measurement even if
    // the list's selection changes.
    const int meId = SelectedMeId();
    // The remark as the dialog finds it: the write-back stores the new text only over it.
    QVariant read = ReadMeasureRemark(*m_dm->Transaction, meId);
    bool vanished = false;
    QString text;
    // The lambda holds references to local variables, so EditRemarks may call it repeatedly while
    // it runs but must not keep it beyond its return.
    const bool stored = EditRemarks(
        meId, text, [&](QString &input) { return StoreRemark(meId, read, input, vanished); });
    // Neither stored nor vanished means that the dialog was left without a write; the list needs
    // no new reading then.
    if (!stored && !vanished)
        return;
    // The stored remark, or the list without the measurement deleted elsewhere.
    m_dm->QryMeasures->Refresh();
    // Tested again, because after the refresh the list may have no current row.
    LblRemarks->setText(HasMeasure() ? m_dm->QryMeasures->AsString(QStringLiteral("REMARKS"))
                                     : QString());
}

// Shows the factors, mad and diastolic leg pressures for as long as showPwvRawData runs, then
// takes them back. Without that callback they are switched back within the same call.
void AbiPage::ActFactorExecute()
{
    // Set before the titles are built, as UpdateChartTitles chooses between name and factor by it.
    ShowOszFactors = true;
    UpdateChartTitles();
    ShowLegDiastolic(true);
    // LiveFrame may be unset or return null; the message to rebuild the titles is posted only if
    // there is a live window.
    if (QWidget *live = LiveFrame ? LiveFrame() : nullptr)
        PostWindowMessage(live, WM_UPDATECHARTTITLES);
    if (showPwvRawData)
        showPwvRawData();
    ShowOszFactors = false;
    UpdateChartTitles();
    ShowLegDiastolic(false);
}

void AbiPage::ActPrintMeasureExecute()
{
    // Tested here too, so that a call made while nothing is selected does not reach the printer.
    if (HasMeasure())
        Printer->ActPrintMeasureExecute();
}

// ---- events -------------------------------------------------------------------------------------

bool AbiPage::event(QEvent *event)
{
    // The message arrives as a Qt event of its own type. Returning true marks it as handled; the
    // rest goes to QWidget.
    if (event->type() == WM_REFRESHPWV) {
        RefreshPwv();
        return true;
    }
    return QWidget::event(event);
}

// Serves the widgets on which BuildComponents installed the page as filter: the list, the four
// charts and the two remark labels. True keeps the event from the widget, false lets it through.
bool AbiPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GrdMeasures && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the bare key deletes; combinations such as Shift+Delete go on to the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (ActDeleteMeasure->isEnabled())
                ActDeleteMeasure->trigger();
            // Consumed even if the action is disabled, so the grid never acts on the key itself.
            return true;
        }
    }
    if ((watched == LblRemarks || watched == LblRemarksCaption) &&
        event->type() == QEvent::MouseButtonRelease) {
        // The action's state decides, so a click without a selected measurement opens nothing.
        if (ActEditRemarks->isEnabled())
            ActEditRemarks->trigger();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        for (CuffView &cuff : Cuffs) {
            // Position and chart belong together, so the chart that was clicked yields the profile
            // to zoom. Without a showZoom callback the click goes on to the chart.
            if (watched == cuff.Chart && showZoom) {
                showZoom(*cuff.Profile);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
