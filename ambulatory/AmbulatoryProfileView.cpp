/*
 * Builds the panel below a profile view's charts, fills its two lists and turns the user's choices
 * into posted messages. The constructor builds the panel, hands it to the base class, applies the
 * translation and then sets up the lists. The reference list stays empty until a caller fills it,
 * since its periods come from the database and depend on the current patient and the period shown.
 * The slots change nothing in the view; they post to Fra8617EditHandle and pass the view itself
 * along.
 */
#include "AmbulatoryProfileView.h"
#include "FormBuilders.h"

#include "DataModule.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "ProgramSupport.h"
#include "RecorderDevice.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

namespace
{

const QString NoTime = QStringLiteral("--:--");

// Joins both ends as "date time - date time" in the default locale with the program's short
// formats. An invalid date-time leaves its date and time empty, while the separators stay.
QString ReferencePeriodText(const QDateTime &start, const QDateTime &end)
{
    const QLocale locale;
    const QString date = GridQuery::ShortDateFormat();
    const QString time = GridQuery::ShortTimeFormat();
    return locale.toString(start.date(), date) + QLatin1Char(' ') +
           locale.toString(start.time(), time) + QStringLiteral(" - ") +
           locale.toString(end.date(), date) + QLatin1Char(' ') + locale.toString(end.time(), time);
}

} // namespace

// ---- AmbulatoryProfileView
// ----------------------------------------------------------------------------

AmbulatoryProfileView::AmbulatoryProfileView(const ProfileViewKind &kind, QWidget *owner)
    : ProfileView({kind.FrameName, kind.ChartName, kind.PositionName, kind.LeftMaximum,
                   kind.ChartTitle, true},
                  owner),
      m_kind(kind)
{
    // The panel comes first because the translator and InitControls work on its widgets. Without a
    // data module the translator gets no dispatcher.
    PnlBottom = BuildBottomPanel();
    AddBottomPanel(PnlBottom);
    siLang = new FormTranslator(kind.FrameName, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    InitControls();
}

QWidget *AmbulatoryProfileView::BuildBottomPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlBottom"));
    panel->setFixedHeight(51);

    Panel1 = new QWidget(panel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Beginn Tagperiode"), Panel1);
    Label4 = MakeLabel(QStringLiteral("Label4"), QStringLiteral("Beginn Nachtperiode"), Panel1);
    // Both times show the placeholder until the controller writes the real ones.
    LblDayStart = MakeLabel(QStringLiteral("LblDayStart"), NoTime, Panel1);
    LblNightStart = MakeLabel(QStringLiteral("LblNightStart"), NoTime, Panel1);
    BtnModifyPeriod =
        MakeButton(QStringLiteral("BtnModifyPeriod"), QStringLiteral("Ändern"), Panel1);
    auto *times = new QGridLayout(Panel1);
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(Label3, 0, 0);
    times->addWidget(LblDayStart, 0, 1);
    times->addWidget(Label4, 1, 0);
    times->addWidget(LblNightStart, 1, 1);
    times->addWidget(BtnModifyPeriod, 0, 2, 2, 1, Qt::AlignVCenter);

    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("&Vergleichskurve"), panel);
    CmbReference = new QComboBox(panel);
    CmbReference->setObjectName(QStringLiteral("CmbReference"));
    CmbReference->setEditable(false);
    CmbReference->setMinimumContentsLength(28);
    // The buddy makes the label's "&" shortcut move the focus to the list; a label alone cannot
    // take it.
    Label1->setBuddy(CmbReference);

    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("&Zeitfenster"), panel);
    CmbTimeWindow = new QComboBox(panel);
    CmbTimeWindow->setObjectName(QStringLiteral("CmbTimeWindow"));
    CmbTimeWindow->setEditable(false);
    Label2->setBuddy(CmbTimeWindow);

    BtnPrint = MakeButton(QStringLiteral("BtnPrint"), QStringLiteral("&Drucken..."), panel);
    connect(BtnPrint, &QPushButton::clicked, this, &AmbulatoryProfileView::BtnPrintClick);
    connect(BtnModifyPeriod, &QPushButton::clicked, this,
            &AmbulatoryProfileView::BtnModifyPeriodClick);

    // Created without a parent; addLayout below hands it to the panel's layout, which then owns
    // it.
    auto *lists = new QGridLayout;
    lists->addWidget(Label1, 0, 0);
    lists->addWidget(CmbReference, 1, 0);
    lists->addWidget(Label2, 0, 1);
    lists->addWidget(CmbTimeWindow, 1, 1);

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(Panel1);
    layout->addSpacing(16);
    layout->addLayout(lists);
    layout->addStretch();
    layout->addWidget(BtnPrint, 0, Qt::AlignTop | Qt::AlignRight);
    return panel;
}

void AmbulatoryProfileView::InitControls()
{
    // UniqueConnection keeps a repeated call from connecting the slot twice, which would post each
    // choice twice.
    connect(CmbReference, qOverload<int>(&QComboBox::activated), this,
            &AmbulatoryProfileView::CmbReferenceChange, Qt::UniqueConnection);
    // The lists tell the controller only what the user chose ("activated"); the initial choice
    // made here is no choice of the user and posts nothing.
    CmbTimeWindow->clear();
    FillTimeWindowNames(CmbTimeWindow);
    // Chosen by item data, not by position, so the order of the names does not matter.
    CmbTimeWindow->setCurrentIndex(CmbTimeWindow->findData(0));
    connect(CmbTimeWindow, qOverload<int>(&QComboBox::activated), this,
            &AmbulatoryProfileView::CmbTimeWindowChange, Qt::UniqueConnection);
}

void AmbulatoryProfileView::FillReferencePeriods(int leaveOut, QComboBox *list)
{
    if (!list || !DMMain)
        return;
    // The read finishes before the list is touched, so an FbError leaves the old entries in place.
    ShowReferencePeriods(ReadReferencePeriods(leaveOut), list);
}

// Without a data module the result is empty, which ShowReferencePeriods turns into a list with
// only the "none" entry.
QList<ReferencePeriod> AmbulatoryProfileView::ReadReferencePeriods(int leaveOut)
{
    QList<ReferencePeriod> periods;
    if (!DMMain)
        return periods;
    FbQuery query(*DMMain->Transaction,
                  QStringLiteral("select pe.* from   periods pe where   (pa_id = :paid) and "
                                 "(device = '3') order by pe.start_date"));
    // The patient is taken from the current row of QryPatients at the time of the call, so the
    // caller must have positioned it before.
    query.setParam(QStringLiteral("paid"), DMMain->QryPatients->AsInteger(QStringLiteral("PA_ID")));
    query.open();
    while (query.next()) {
        const int peId = query.asInt(QStringLiteral("PE_ID"));
        // A leaveOut that matches no pe_id leaves nothing out.
        if (peId == leaveOut)
            continue;
        periods.push_back(
            {peId, ReferencePeriodText(query.asDateTime(QStringLiteral("START_DATE")),
                                       query.asDateTime(QStringLiteral("END_DATE")))});
    }
    query.close();
    return periods;
}

// Replaces the whole list, so an earlier selection is lost and the "none" entry, added first,
// becomes current. Periods 12 and 15 give the item data 0, 12, 15.
void AmbulatoryProfileView::ShowReferencePeriods(const QList<ReferencePeriod> &periods,
                                                 QComboBox *list) const
{
    if (!list)
        return;
    const QString none =
        siLang->GetTextOrDefault(QStringLiteral("StrNone"), QStringLiteral("<keine>"));
    list->setUpdatesEnabled(false);
    list->clear();
    list->addItem(none, 0);
    for (const ReferencePeriod &period : periods)
        list->addItem(period.Text, period.PeId);
    list->setUpdatesEnabled(true);
}

// Sends the item's data, not its position: with the data 0, 12, 15, index 2 posts 15. An index
// without an item would give 0, the same as "none".
void AmbulatoryProfileView::CmbReferenceChange(int index)
{
    PostWindowMessage(Fra8617EditHandle, WM_REFPERIODCHOSEN, CmbReference->itemData(index).toInt(),
                      this);
}

void AmbulatoryProfileView::CmbTimeWindowChange(int index)
{
    PostWindowMessage(Fra8617EditHandle, WM_TIMEWINDOWCHOSEN,
                      CmbTimeWindow->itemData(index).toInt(), this);
}

// The view index tells the receiver which profile to print; the view does no printing itself.
void AmbulatoryProfileView::BtnPrintClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_PRINTPROFILE, m_kind.ViewIndex, this);
}

// The day and night labels are not changed here; the view only passes the request on.
void AmbulatoryProfileView::BtnModifyPeriodClick()
{
    PostWindowMessage(Fra8617EditHandle, WM_MODIFYPERIOD, m_kind.ViewIndex, this);
}
