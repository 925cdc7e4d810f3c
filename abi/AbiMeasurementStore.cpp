#include "AbiMeasurementStore.h"

#include "CuffProfile.h"
#include "FbQuery.h"
#include "FbTransaction.h"

#include <QDateTime>

namespace
{

// The measurement row before the cuffs fill it in. Every column with a schema default is written
// here: the NUMERIC(15,6) columns default to 1, which would show an arm that never reported as a
// PWV of 1 m/s and a cuff without result as a factor of 1. The PWVs and the cfPWV start at 0, as
// for a run without pulse-wave phase; the factors of cuffs without result stay empty like their
// other columns; an arrhythmia is 0 until its arm reports one.
void InsertMeasurementRow(FbTransaction &transaction, int meId, int paId)
{
    FbQuery row(transaction,
                QStringLiteral("insert into measures (me_id, pa_id, date_pre, "
                               "osz_factor_left_top, osz_factor_right_top, osz_factor_left_bottom, "
                               "osz_factor_right_bottom, arrhythm_left_top, arrhythm_right_top, "
                               "arrhythm_left_bottom, arrhythm_right_bottom, bapwv_l, bapwv_r, "
                               "cfpwv) values (:meid, :paid, :dp, null, null, null, null, 0, 0, 0, "
                               "0, 0, 0, 0)"));
    row.setParam(QStringLiteral("meid"), meId);
    row.setParam(QStringLiteral("paid"), paId);
    row.setParam(QStringLiteral("dp"), QDateTime::currentDateTime());
    row.execute();
}

} // namespace

int SaveAbiMeasurement(FbDatabase &database, const std::array<CuffProfile *, 4> &profiles, int paId)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    FbTransactionGuard guard(transaction);
    FbQuery generator(transaction,
                      QStringLiteral("select gen_id(gen_measures_id, 1) from rdb$database"));
    generator.execute();
    const int meId = generator.next() ? generator.value(0).toInt() : 0;
    generator.close();
    bool anyResult = false;
    for (CuffProfile *profile : profiles) {
        profile->MeId = meId;
        profile->PaId = paId;
        anyResult = anyResult || profile->HasResult;
    }
    // Without any cuff's result there is nothing to store, as when each cuff writes its own part.
    if (anyResult)
        InsertMeasurementRow(transaction, meId, paId);
    for (CuffProfile *profile : profiles)
        profile->SaveProfile(transaction);
    profiles[0]->SaveCfPwv(transaction, profiles[1]->FilteredPwv());
    guard.commit();
    return meId;
}
