/*
 * Builds the bottom panel shared by the home profile views and turns each user action on it into a
 * message to FraVelunEditHandle; it loads no readings itself. The constructor creates the widgets,
 * applies the translation, then restores the saved filter and time scope before connecting the
 * handlers. Each handler posts one message with the view attached, while the two dates go through
 * globals common to all views. Of the choices made here, only the time scope is written back to
 * the settings.
 */
#include "HomeProfileView.h"
#include "FormBuilders.h"

#include "AppEvents.h"
#include "DataModule.h"
#include "HomeMonitorDevice.h"
#include "ProgramSupport.h"
#include "SettingsStores.h"
#include "Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// Invalid until first assigned. One pair serves all views, so a later change in any view
// overwrites an earlier one, even if its message is still waiting.
QDateTime PartialDateFrom;
QDateTime PartialDateTo;

namespace
{

const QString KeyFilter = QStringLiteral("Misc\rVuqPeriodsFilter\r0");
const QString KeyTimeScope = QStringLiteral("Misc\rTimeScope\rAU");
constexpr int BottomHeight = 53;

QDateEdit *MakeDatePicker(const QString &name, QWidget *parent)
{
    auto *picker = new QDateEdit(QDate::currentDate(), parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setEnabled(false);
    return picker;
}

} // namespace

HomeProfileView::HomeProfileView(const HomeProfileKind &kind, QWidget *owner)
    : ProfileView({kind.FrameName, kind.ChartName, kind.PositionName, kind.LeftMaximum,
                   kind.ChartTitle, false},
                  owner),
      m_kind(kind)
{
    PnlBottom = BuildBottomPanel();
    AddBottomPanel(PnlBottom);
    siLang = new FormTranslator(kind.FrameName, this, DMMain ? DMMain->siLangDispatcher : nullptr);
    siLang->Apply();
    InitControls();
}

QWidget *HomeProfileView::BuildBottomPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlBottom"));
    panel->setFixedHeight(BottomHeight);

    GrpFilter = new QGroupBox(panel);
    GrpFilter->setObjectName(QStringLiteral("GrpFilter"));
    GrpFilterItems = new QButtonGroup(GrpFilter);
    auto *items = new QHBoxLayout(GrpFilter);
    items->setContentsMargins(6, 2, 6, 2);
    const QString names[] = {QStringLiteral("Alle"), QStringLiteral("Vormittag"),
                             QStringLiteral("Nachmittag")};
    for (int i = 0; i < 3; ++i) {
        auto *item = new QRadioButton(names[i], GrpFilter);
        item->setObjectName(QStringLiteral("GrpFilterItem%1").arg(i));
        // The id equals the position in names and is posted unchanged as the filter value, so
        // reordering the names would change what 0, 1 and 2 mean.
        GrpFilterItems->addButton(item, i);
        items->addWidget(item);
    }

    ChbPartial = new QCheckBox(QStringLiteral("Zeitraum"), panel);
    ChbPartial->setObjectName(QStringLiteral("ChbPartial"));
    DtpFrom = MakeDatePicker(QStringLiteral("DtpFrom"), panel);
    Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("-"), panel);
    DtpTo = MakeDatePicker(QStringLiteral("DtpTo"), panel);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("&Zeitfenster"), panel);
    CmbTimeScope = new QComboBox(panel);
    CmbTimeScope->setObjectName(QStringLiteral("CmbTimeScope"));
    CmbTimeScope->setEditable(false);
    Label1->setBuddy(CmbTimeScope);
    BtnPrint = MakeButton(QStringLiteral("BtnPrint"), QStringLiteral("&Drucken..."), panel);
    connect(BtnPrint, &QPushButton::clicked, this, &HomeProfileView::BtnPrintClick);

    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(GrpFilter, 0, Qt::AlignBottom | Qt::AlignLeft);
    layout->addSpacing(12);
    layout->addWidget(ChbPartial);
    layout->addWidget(DtpFrom);
    layout->addWidget(Label2);
    layout->addWidget(DtpTo);
    layout->addSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(CmbTimeScope);
    layout->addStretch();
    layout->addWidget(BtnPrint, 0, Qt::AlignTop | Qt::AlignRight);
    return panel;
}

void HomeProfileView::InitControls()
{
    // The initial values are set before the handlers are connected, so that they post nothing.
    SetFilterIndex(RegSettings ? RegSettings->ReadInteger(KeyFilter) : 0);
    connect(GrpFilterItems, &QButtonGroup::idClicked, this, &HomeProfileView::GrpFilterClick);

    CmbTimeScope->clear();
    FillTimeScopeNames(CmbTimeScope);
    const QString code = RegSettings ? RegSettings->ReadString(KeyTimeScope) : QString();
    // findData gives -1 for a scope that is not in the list; qMax turns this into 0, so the first
    // entry is selected instead of none.
    CmbTimeScope->setCurrentIndex(qMax(0, CmbTimeScope->findData(TimeScopeIndex(code))));
    // Only a choice of the user ("activated") is reported.
    connect(CmbTimeScope, qOverload<int>(&QComboBox::activated), this,
            &HomeProfileView::CmbTimeScopeChange);

    connect(ChbPartial, &QCheckBox::clicked, this, &HomeProfileView::ChbPartialClick);
    // The controller sets the dates of all three views with the signals blocked.
    connect(DtpFrom, &QDateEdit::dateChanged, this, &HomeProfileView::DtpFromChange);
    // Both pickers share one slot because it stores both dates each time, whichever of them
    // changed.
    connect(DtpTo, &QDateEdit::dateChanged, this, &HomeProfileView::DtpFromChange);
}

int HomeProfileView::FilterIndex() const
{
    // checkedId is -1 while no button is checked, which counts here as 0, all readings.
    return qMax(0, GrpFilterItems->checkedId());
}

void HomeProfileView::SetFilterIndex(int index)
{
    // Only ids 0 to 2 have a button. A stored 7 finds none and leaves the group as it was; at
    // start nothing is then checked and FilterIndex returns 0.
    if (QAbstractButton *item = GrpFilterItems->button(index))
        item->setChecked(true);
}

void HomeProfileView::GrpFilterClick()
{
    PostWindowMessage(FraVelunEditHandle, WM_FILTERCHOSEN, FilterIndex(), this);
}

void HomeProfileView::CmbTimeScopeChange(int index)
{
    // The item data, not the row, is the scope index. The range check below guards only the lookup
    // of the code to save; the message is posted either way.
    const int scope = CmbTimeScope->itemData(index).toInt();
    // The scope is kept for the next start, as the filter is.
    if (RegSettings && scope >= 0 && scope < TimeScopeCount)
        RegSettings->WriteString(KeyTimeScope, TimeScopeCodes.at(size_t(scope)));
    PostWindowMessage(FraVelunEditHandle, WM_TIMESCOPECHOSEN, scope, this);
}

void HomeProfileView::ChbPartialClick()
{
    PostWindowMessage(FraVelunEditHandle, WM_PARTIALCHANGED, ChbPartial->isChecked() ? 1 : 0, this);
}

void HomeProfileView::DtpFromChange()
{
    // The dates travel in the globals; the controller reads them when it handles the message.
    PartialDateFrom = QDateTime(DtpFrom->date(), QTime(0, 0));
    // This is the midnight that begins the chosen last day: picking 31 March gives 31 March 00:00.
    // HomeStatisticsScope::To expects the midnight after the last day, so the value cannot be
    // passed there unchanged.
    PartialDateTo = QDateTime(DtpTo->date(), QTime(0, 0));
    PostWindowMessage(FraVelunEditHandle, WM_DATERANGECHANGED, 0, this);
}

void HomeProfileView::BtnPrintClick()
{
    // HomeStatisticsTab posts the same message with 3, so a profile view must not use that index.
    PostWindowMessage(FraVelunEditHandle, WM_PRINTPROFILE, m_kind.ViewIndex, this);
}
