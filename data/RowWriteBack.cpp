/*
 * Saves, reloads and deletes period rows for dialogs in such a way that a row changed meanwhile is
 * noticed. WritePeriodStarts puts the PeriodStarts the dialog once read into the where clause of
 * its update, and RowWriteOutcome turns the number of affected rows into a verdict.
 * AskAfterRefusedWrite puts that verdict to the user; after a Yes, ReloadPeriodStarts renews both
 * the remembered values and the edits, so that the next save compares with the current row.
 * WritePeriodStarts works in the caller's transaction and leaves the commit to the caller, while
 * reloading and deleting open transactions of their own.
 */
#include "RowWriteBack.h"

#include "FbError.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "ProgramSupport.h"
#include "Translation.h"

#include <QLocale>
#include <QTimeEdit>

namespace
{

// Selects a constant, not a column: a NULL column would be read as an invalid QVariant and look
// like a missing row.
const QString PeriodExistsSql = QStringLiteral("select 1 from periods where pe_id = :peid");

} // namespace

RowWrite RowWriteOutcome(qint64 rowsAffected, FbTransaction &transaction, const QString &existsSql,
                         const QVariantMap &params)
{
    if (rowsAffected > 0)
        return RowWrite::Written;
    // The lookup uses the key without the old values. With 0 rows updated, a hit therefore means
    // that the values differ (Changed), and no hit that the key itself is gone (Vanished).
    return FbSelectValue(transaction, existsSql, params).isValid() ? RowWrite::Changed
                                                                   : RowWrite::Vanished;
}

bool AskAfterRefusedWrite(QWidget *dialog, RowWrite written, const QString &changed,
                          const QString &reloadQuestion, const QString &vanished)
{
    // Without a message box plugged in, the answer counts as No, so the dialog keeps its input.
    if (written == RowWrite::Written || !MsgBox)
        return false;
    if (written == RowWrite::Vanished) {
        MsgBox(vanished, MB_ICONWARNING, dialog);
        return false;
    }
    return MsgBox(changed + QStringLiteral("\r\n\r\n") + reloadQuestion,
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, dialog) == IDYES;
}

std::optional<PeriodStarts> ReadPeriodStarts(FbTransaction &transaction, qint32 peId)
{
    FbQuery query(transaction,
                  QStringLiteral("select daystart, nightstart from periods where pe_id = :peid"));
    query.setParam(QStringLiteral("peid"), peId);
    query.open();
    if (!query.next())
        return std::nullopt;
    return PeriodStarts{query.value(0), query.value(1)};
}

void ReloadPeriodStarts(FbDatabase &database, qint32 peId, PeriodStarts &read, QTimeEdit *dayStart,
                        QTimeEdit *nightStart)
{
    FbTransaction transaction(database, FbIsolation::ReadCommitted);
    const std::optional<PeriodStarts> stored = ReadPeriodStarts(transaction, peId);
    // Leaves before `read` is touched: the dialog keeps its old comparison values, and a further
    // save is again checked against them.
    if (!stored)
        return;
    // `read` has to move together with the edits. Left at the old values, it would make the next
    // save fail as Changed again. It holds the full time stamps, of which the edits show the time
    // of day.
    read = *stored;
    dayStart->setTime(read.DayStart.toDateTime().time());
    nightStart->setTime(read.NightStart.toDateTime().time());
}

RowWrite WritePeriodStarts(FbTransaction &transaction, qint32 peId, const PeriodStarts &read,
                           const PeriodStarts &starts)
{
    // "is not distinct from" counts two NULLs as equal. With "=", a row loaded with a NULL
    // nightstart would not match even if untouched, and its save would be refused as Changed.
    FbQuery update(transaction,
                   QStringLiteral("update periods set daystart = :ds, nightstart = :ns where "
                                  "(pe_id = :peid) and (daystart is not distinct from :old_ds) "
                                  "and (nightstart is not distinct from :old_ns)"));
    update.setParam(QStringLiteral("ds"), starts.DayStart)
        .setParam(QStringLiteral("ns"), starts.NightStart)
        .setParam(QStringLiteral("old_ds"), read.DayStart)
        .setParam(QStringLiteral("old_ns"), read.NightStart)
        .setParam(QStringLiteral("peid"), peId);
    update.execute();
    return RowWriteOutcome(update.rowsAffected(), transaction, PeriodExistsSql,
                           {{QStringLiteral("peid"), peId}});
}

void DeletePeriodAsked(FbDatabase &database, GridQuery &periods, qint32 peId,
                       const FormTranslator &lang, QWidget *owner)
{
    // The German defaults contain umlauts and are decoded as UTF-8; the ids are plain ASCII.
    const auto text = [&lang](const char *id, const char *german) {
        return lang.GetTextOrDefault(QString::fromLatin1(id), QString::fromUtf8(german));
    };
    const auto day = [&periods](const char *field) {
        return QLocale().toString(periods.AsDateTime(QString::fromLatin1(field)).date(),
                                  GridQuery::ShortDateFormat());
    };
    const QString question = text("IDS_1", "Wollen Sie wirklich diesen Zeitraum löschen: ") +
                             day("START_DATE") + QStringLiteral(" - ") + day("END_DATE") +
                             QLatin1Char('?');
    // -1 is the one answer that goes on to the deletion; other answers, or no MsgBoxEx at all,
    // leave the period alone.
    if (!MsgBoxEx || MsgBoxEx(text("IDS_0", "Zeitraum löschen"), question, text("IDS_2", "Ja|Nein"),
                              MB_ICONQUESTION, owner) != -1)
        return;
    try {
        FbTransaction transaction(database, FbIsolation::Concurrency);
        FbQuery remove(transaction, QStringLiteral("delete from periods where pe_id = :peid"));
        remove.setParam(QStringLiteral("peid"), peId).execute();
        transaction.commit();
        // Comes after the commit, so the grid is read again once the deletion is permanent. An
        // FbError raised here is caught below too, but the period is then already deleted.
        periods.Refresh();
    } catch (const FbError &) {
        // The transaction rolled back on its way out; the grids keep what they show.
    }
}
