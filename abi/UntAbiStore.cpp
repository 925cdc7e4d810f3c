/*
 * Saves four profiles as one measurement inside a single transaction, giving them a common new id
 * first and committing only after the last write.
 */
#include "UntAbiStore.h"

#include "FbQuery.h"
#include "FbTransaction.h"
#include "UntOszProfile.h"

int SaveAbiMeasurement(FbDatabase &database, const std::array<TOszProfile *, 4> &profiles, int paId)
{
    FbTransaction transaction(database, FbIsolation::Concurrency);
    FbTransactionGuard guard(transaction);
    // Firebird generators run outside transaction control, so an id drawn here is not handed out
    // again even if the save fails.
    FbQuery generator(transaction,
                      QStringLiteral("select gen_id(gen_measures_id, 1) from rdb$database"));
    generator.execute();
    const int meId = generator.next() ? generator.value(0).toInt() : 0;
    generator.close();
    for (TOszProfile *profile : profiles) {
        profile->FMeId = meId;
        profile->FPaId = paId;
    }
    for (TOszProfile *profile : profiles)
        profile->SaveProfile(transaction);
    profiles[0]->SaveCfPwv(transaction, profiles[1]->FilteredPwv());
    guard.commit();
    return meId;
}
