/*
 * Draws the samples of one profile twice, over time and over cuff pressure, and opens the raw-data
 * table on request. The constructor does all the drawing in one pass over the samples and sizes
 * the axes from the extremes it met. The profile has to come from LoadProfile, whose m_time counts
 * from the first sample; live intervals would pile the bars up near zero. The dialog keeps a
 * reference, so the profile must outlive it.
 */
#include "CuffZoomDialog.h"

#include "CuffChart.h"
#include "CuffProfile.h"
#include "CuffRawDataDialog.h"
#include "DataModule.h"
#include "ProgramSupport.h"

#include <QAction>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// The left axes run from 0 to 100 %; bars are 7 units wide.
constexpr double ZoomLevelMax = 100;
constexpr double ZoomBarWidth = 7;
// The size before the user gave the dialog one of their own.
const QSize ZoomDefaultSize(640, 480);

QString CuffName(int position)
{
    static const char *const Names[4] = {"linker Arm", "rechter Arm", "linkes Bein",
                                         "rechtes Bein"};
    return QString::fromLatin1(Names[qBound(0, position, 3)]);
}

} // namespace

CuffZoomDialog::CuffZoomDialog(DataModule *dm, CuffProfile &profile, QWidget *owner)
    : QDialog(owner), m_dm(dm), m_profile(profile)
{
    setObjectName(QStringLiteral("FrmZoom"));
    setWindowTitle(QStringLiteral("Zoom"));
    auto *layout = new QVBoxLayout(this);
    PgcZoom = new QTabWidget(this);
    PgcZoom->setObjectName(QStringLiteral("PgcZoom"));
    CrtProfile = new CuffChart(PgcZoom);
    CrtProfile->setObjectName(QStringLiteral("CrtProfile"));
    CrtAbsolute = new CuffChart(PgcZoom);
    CrtAbsolute->setObjectName(QStringLiteral("CrtAbsolute"));
    PgcZoom->addTab(CrtProfile, QStringLiteral("Pulslevel über Zeit"));
    PgcZoom->addTab(CrtAbsolute, QStringLiteral("Pulslevel über Manschettendruck"));
    layout->addWidget(PgcZoom, 1);
    ActRawData = new QAction(QStringLiteral("Rohdaten"), this);
    ActRawData->setObjectName(QStringLiteral("ActRawData"));
    auto *raw = new QPushButton(ActRawData->text(), this);
    raw->setObjectName(QStringLiteral("BtnRawData"));
    connect(raw, &QPushButton::clicked, ActRawData, &QAction::trigger);
    // The button triggers the action and the action opens the table, so other triggers of the
    // action behave the same.
    connect(ActRawData, &QAction::triggered, this, [this] { ShowRawData(this, m_dm, m_profile); });
    layout->addWidget(raw);

    Title = CuffName(profile.Position);
    if (ShowOszFactors)
        Title += QStringLiteral(" (F: ") +
                 QLocale().toString(profile.m_factor, 'f', 3).rightJustified(5) +
                 QStringLiteral(" - MAD: ") + QString::number(profile.mad) + QLatin1Char(')');
    CrtProfile->SetTitle(Title);
    CrtAbsolute->SetTitle(Title);

    // Both charts: pulse level in % over seconds, and over the cuff pressure from high to low.
    for (CuffChart *chart : {CrtProfile, CrtAbsolute}) {
        chart->SetLeftAxis(ZoomLevelMax);
        chart->SetBarWidth(ZoomBarWidth);
    }
    CrtProfile->ShowAxes(QStringLiteral("s"), QStringLiteral("%"));
    CrtAbsolute->ShowAxes(QStringLiteral("mmHg"), QStringLiteral("%"));
    CrtAbsolute->SetBottomReversed(true);

    double lastTime = 0;
    int lowest = 0, highest = 0;
    for (const PressureSample &sample : profile.Samples) {
        // Samples hold raw levels, so the factor is applied here: 50 with factor 0.9 gives a bar
        // of 45.
        const double level = sample.m_level * profile.m_factor;
        TimeBars << QPointF(sample.m_time, level);
        PressureBars << QPointF(sample.m_pressure, level);
        CrtProfile->AddBar(sample.m_time, level);
        CrtAbsolute->AddBar(sample.m_pressure, level);
        lastTime = std::max(lastTime, sample.m_time);
        // PressureBars already holds the current point, so a size of 1 marks the first sample. It
        // sets both extremes; otherwise the starting 0 would remain the lowest pressure.
        highest =
            PressureBars.size() == 1 ? sample.m_pressure : std::max(highest, sample.m_pressure);
        lowest = PressureBars.size() == 1 ? sample.m_pressure : std::min(lowest, sample.m_pressure);
    }
    // The margins keep the outer bars off the edge: pressures from 60 to 150 give an axis from 58
    // to 152. Without samples the axes run from -0.5 to 0.5 and from -2 to 2.
    CrtProfile->SetBottomAxis(-0.5, lastTime + 0.5);
    CrtAbsolute->SetBottomAxis(lowest - 2, highest + 2);
    resize(ZoomDefaultSize);
    // Loaded after the default size is set, so that a stored size can replace it.
    LoadFormPos(this);
}

void CuffZoomDialog::done(int result)
{
    SaveFormPos(this);
    QDialog::done(result);
}

int ShowZoom(QWidget *owner, DataModule *dm, CuffProfile &profile)
{
    CuffZoomDialog dialog(dm, profile, owner);
    return dialog.exec();
}
