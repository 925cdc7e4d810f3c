// Taking over patients, periods and readings of the previous major version: a source made by the
// fixture script, a seeded destination of the current schema.
#include "conv_test_support.h"

#include "FbError.h"

#include <QProcess>
#include <QTemporaryFile>

using namespace ConvTest;

namespace
{

class ConvPeriods : public ConvFixture
{
protected:
    void SetUp() override
    {
        ConvFixture::SetUp();
        ASSERT_TRUE(Connect(QStringLiteral("vq3")))
            << CheckLog.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(ConvPeriods, TakesPatientsPeriodsAndReadingsOverAndClosesBothConnections)
{
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    EXPECT_FALSE(DM.ConnSrcVq3->isAttached());
    EXPECT_FALSE(DM.ConnDest->isAttached());

    // Müller matched "MÜLLER Hans" (id 1); Schmidt got the next "-B" number; Weber is new with
    // its own number; Klein karl updated "Klein Karl" (4); "Null" (null day) was not taken over.
    EXPECT_EQ(
        Rows(Dest.db(), QStringLiteral("select pa_id, pa_no, name, prename, sex from "
                                       "patients where pa_id = 1 or pa_id = 4 or pa_id > 8 "
                                       "order by pa_id")),
        QStringList({QStringLiteral("1|900|Müller|Hans|M"), QStringLiteral("4|903|Klein|karl|M"),
                     QStringLiteral("101|8-B|Schmidt|Eva|F"), QStringLiteral("102|103|Weber||F")}));
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("patients")), 10);
    // No size and weight at or below 0.01; no birth date before the null day's end.
    EXPECT_EQ(
        Rows(Dest.db(), QStringLiteral("select pa_size, weight, date_of_birth, city from "
                                       "patients where pa_id in (1, 101, 102) order by pa_id")),
        QStringList({QStringLiteral("180|82.5|01.01.1950|Ulm"),
                     QStringLiteral("<null>|<null>|05.05.1960|<null>"),
                     QStringLiteral("<null>|<null>|<null>|<null>")}));

    // Device codes without blanks, "W" as "C", NULL kept.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select pa_id, device, start_date from periods "
                                             "order by start_date")),
              QStringList({QStringLiteral("1|3|01.03.2010 10:00:00"),
                           QStringLiteral("1|C|01.04.2010 08:00:00"),
                           QStringLiteral("1|2|10.01.2011 12:00:00"),
                           QStringLiteral("102|3|02.02.2012 08:00:00"),
                           QStringLiteral("102|<null>|03.03.2012 08:00:00")}));
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("single_measures")), 17);
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select exclude, remarks, ismanually from "
                                             "single_measures where date_time between "
                                             "'2010-03-01 06:59:59' and '2010-03-01 12:00:00' "
                                             "order by date_time")),
              QStringList({QStringLiteral("1|bewegt|0"), QStringLiteral("0|<null>|1")}));
    // The log: each patient and period with the number of its readings, no line per reading;
    // the source's own number for Schmidt.
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral("OK (Patient): 101 Schmidt Eva")));
    const int period = int(Ui.Lines.indexOf(
        QStringLiteral("  OK (Period): 01.03.2010 10:00:00 - 02.03.2010 09:00:00")));
    ASSERT_GE(period, 0);
    EXPECT_EQ(Ui.Lines.value(period + 1), QStringLiteral("    OK (Measures): 7 Messwerte"));
    EXPECT_EQ(Ui.CountStarting(QStringLiteral("  OK (Period): ")), 5);
    EXPECT_EQ(Ui.CountStarting(QStringLiteral("    OK (Measures): ")), 5);
    EXPECT_EQ(Ui.Lines.size(), 4 + 2 * 5);
    EXPECT_EQ(Ui.ProgressMax, 5);
    EXPECT_EQ(Ui.Progress, 5);
}

TEST_F(ConvPeriods, ListsThePatientsThatAreNotTakenOverWithTheirBirthDate)
{
    MakeTakeOver().CollectRejectedPatients(true);
    // "Null" born on 31.12.1899 cannot be matched, so it is listed with the date of its birth.
    // "Klein karl" matches "Klein Karl" exactly and is taken over although an incomplete
    // "Klein" exists; Weber (new surname) and Müller (complete) are taken over too.
    EXPECT_EQ(Run->rejectedPatients, QStringList({QStringLiteral("102\tNull\tTag\t31.12.1899")}));
}

TEST_F(ConvPeriods, ASecondRunChangesNoCountAndNoId)
{
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    const QStringList first = Snapshot(Dest.db());
    Reconnect(QStringLiteral("vq3"));
    ASSERT_TRUE(Run->ConvertOstrel());
    EXPECT_EQ(Snapshot(Dest.db()), first);
}

// The destination's trigger moves a period's start and end to its first and last reading that
// is not excluded, as soon as a reading's exclusion changes.
TEST_F(ConvPeriods, ASecondRunFindsAPeriodWhoseStartATriggerMoved)
{
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    const QString start = QStringLiteral("select start_date from periods where pe_id = (select "
                                         "pe_id from single_measures where date_time = "
                                         "'2010-03-01 06:59:58')");
    // The user excludes the period's first reading and marks an irregular heartbeat.
    Execute(DestPath, {QStringLiteral("update single_measures set exclude = 1, ihb = 1 where "
                                      "date_time = '2010-03-01 06:59:58'")});
    ASSERT_EQ(Rows(Dest.db(), start), QStringList({QStringLiteral("01.03.2010 12:00:00")}));
    const QStringList first = Snapshot(Dest.db());

    Reconnect(QStringLiteral("vq3"));
    ASSERT_TRUE(Run->ConvertOstrel());
    EXPECT_EQ(Snapshot(Dest.db()), first);
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("periods")), 5);
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("single_measures")), 17);
    // The reading keeps what the take-over never writes; the rest is the source's again.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select ihb, exclude from single_measures where "
                                             "date_time = '2010-03-01 06:59:58'")),
              QStringList({QStringLiteral("1|0")}));
    EXPECT_EQ(Rows(Dest.db(), start), QStringList({QStringLiteral("01.03.2010 10:00:00")}));
}

// A period the destination already holds, whose reading the first run changes: the trigger
// fires in the first run, and a second run over the unchanged pair changes no value at all.
TEST_F(ConvPeriods, ASecondRunChangesNothingWhateverTheTriggersDidInTheFirst)
{
    Execute(DestPath,
            {QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, "
                            "daystart, nightstart) values (50, 1, '2010-03-01 10:00:00', "
                            "'2010-03-02 09:00:00', '3', '1899-12-30 07:00:00', "
                            "'2010-03-01 22:00:00')"),
             QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, "
                            "exclude, date_time, nightflag) values (60, 50, 121, 81, 61, 94, 0, "
                            "'2010-03-01 06:59:59', 0)"),
             QStringLiteral("set generator gen_periods_id to 50"),
             QStringLiteral("set generator gen_si_measures_id to 60")});
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    // The source excludes that reading ('y'): it was updated, not added.
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select me_id, pe_id, exclude from single_measures "
                                             "where date_time = '2010-03-01 06:59:59'")),
              QStringList({QStringLiteral("60|50|1")}));
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("periods")), 5);
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select start_date, end_date from periods where "
                                             "pe_id = 50")),
              QStringList({QStringLiteral("01.03.2010 10:00:00|02.03.2010 09:00:00")}));
    const QStringList first = FullSnapshot(Dest.db());

    Reconnect(QStringLiteral("vq3"));
    ASSERT_TRUE(Run->ConvertOstrel());
    EXPECT_EQ(FullSnapshot(Dest.db()), first);
}

TEST_F(ConvPeriods, AnEmptySourceValueKeepsTheReadingsValue)
{
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    // Reading 1 has no comment, reading 3 an empty one, reading 4 neither exclusion nor manual
    // flag in the source.
    Execute(DestPath,
            {QStringLiteral("update single_measures set remarks = 'vom Arzt' where date_time in "
                            "('2010-03-01 06:59:58', '2010-03-01 12:00:00')"),
             QStringLiteral("update single_measures set ismanually = 1 where date_time = "
                            "'2010-03-01 21:59:58'")});
    Reconnect(QStringLiteral("vq3"));
    ASSERT_TRUE(Run->ConvertOstrel());
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select remarks, ismanually from single_measures "
                                             "where date_time in ('2010-03-01 06:59:58', "
                                             "'2010-03-01 12:00:00', '2010-03-01 21:59:58') order "
                                             "by date_time")),
              QStringList({QStringLiteral("vom Arzt|0"), QStringLiteral("vom Arzt|1"),
                           QStringLiteral("<null>|1")}));
}

class ConvPeriodsChanged : public ConvFixture
{
};

// A long period goes in blocks of many readings and the rest one by one: every value arrives,
// and the keys follow the readings' order.
TEST_F(ConvPeriodsChanged, ALongPeriodArrivesWithEveryValueAndItsReadingsInOrder)
{
    ASSERT_TRUE(Connect(
        QStringLiteral("vq3"),
        {QStringLiteral(
            "execute block as declare r integer = 0; begin while (r < 333) do begin "
            "insert into t_measures values (100 + :r, 2, dateadd(:r minute to timestamp "
            "'2010-05-01 00:00:00'), iif(mod(:r, 7) = 0, null, 100 + :r), 60 + mod(:r, 30), "
            "50 + mod(:r, 40), iif(mod(:r, 11) = 0, null, 80 + mod(:r, 20)), "
            "decode(mod(:r, 3), 0, 'Y', 1, 'n', null), iif(mod(:r, 5) = 0, 'Nr. ' || :r, "
            "null), iif(mod(:r, 4) = 0, 'Y', 'N')); r = r + 1; end end")}));
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    QStringList expected;
    {
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        expected =
            Rows(source, QStringLiteral("select date_time, sys, dia, pulse, map, iif(exclude = "
                                        "'Y', 1, 0), \"COMMENT\", iif(ismanually = 'Y', 1, 0) from "
                                        "t_measures where season_id = 2 order by measure_id"));
    }
    ASSERT_EQ(expected.size(), 336);
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select s.date_time, s.sys, s.dia, s.pulse, s.map, "
                                             "s.exclude, s.remarks, s.ismanually from "
                                             "single_measures s join periods p on p.pe_id = "
                                             "s.pe_id where p.device = 'C' order by s.me_id")),
              expected);
}

// A comment column of raw bytes hands the program its text as UTF-8.
TEST_F(ConvPeriodsChanged, AReadingWithACommentTheDestinationCannotHoldIsLeftOutAndNamed)
{
    ASSERT_TRUE(Connect(
        QStringLiteral("vq3"),
        {QStringLiteral("alter table t_measures drop \"COMMENT\""),
         QStringLiteral("alter table t_measures add \"COMMENT\" varchar(200) character set "
                        "octets"),
         QStringLiteral("update t_measures set \"COMMENT\" = x'%1' where measure_id = 1")
             .arg(QString::fromLatin1(QStringLiteral("Kontrolle 王").toUtf8().toHex())),
         QStringLiteral("update t_measures set \"COMMENT\" = 'mit' || ascii_char(9) || 'Tab' || "
                        "ascii_char(13) || ascii_char(10) || 'Zeile' where measure_id = 2")}));
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral(
        "Nicht übernommen (Messwert 01.03.2010 06:59:58 (Patient 100 Müller Hans)): Feld "
        "\"Bemerkung\": Folgende Zeichen können nicht gespeichert werden: 王")))
        << Ui.Lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral(
        "Steuerzeichen entfernt (Messwert 01.03.2010 06:59:59 (Patient 100 Müller Hans)): "
        "Bemerkung")));
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("single_measures")), 16);
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select remarks from single_measures where "
                                             "date_time = '2010-03-01 06:59:59'")),
              QStringList({QStringLiteral("mitTab\r\nZeile")}));
    EXPECT_TRUE(Ui.Lines.contains(QStringLiteral("    OK (Measures): 6 Messwerte")));
}

TEST_F(ConvPeriods, CancelInTheListWritesNothingAndLeavesTheConnectionsOpen)
{
    const QStringList before = Snapshot(Dest.db());
    Ui.GoOn = false;
    EXPECT_FALSE(MakeTakeOver().ConvertOstrel());
    EXPECT_EQ(Ui.Shown.size(), 1);
    EXPECT_EQ(Ui.Progress, 0);
    EXPECT_TRUE(Ui.Lines.isEmpty());
    EXPECT_TRUE(DM.ConnDest->isAttached());
    EXPECT_FALSE(DM.TransDest->isActive());
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

TEST_F(ConvPeriods, AnErrorMidRunCommitsNothingAndLeavesNoTransactionOpen)
{
    const QStringList before = Snapshot(Dest.db());
    Ui.FailAtPause = 5 + 3; // after the five patients and then two with their periods
    EXPECT_THROW(MakeTakeOver().ConvertOstrel(), std::runtime_error);
    EXPECT_GE(Ui.CountStarting(QStringLiteral("OK (Patient)")), 1);
    EXPECT_FALSE(DM.TransDest->isActive());
    EXPECT_FALSE(DM.TransSrcVq3->isActive());
    EXPECT_FALSE(DM.ConnDest->isAttached());
    EXPECT_FALSE(DM.ConnSrcVq3->isAttached());
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

TEST_F(ConvPeriods, ADatabaseErrorMidRunCommitsNothing)
{
    // A reading without a date cannot be stored (the column is NOT NULL).
    {
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        FbTransaction tr(source);
        FbQuery(tr, QStringLiteral("update t_measures set date_time = null where measure_id = 17"))
            .execute();
        tr.commit();
    }
    const QStringList before = Snapshot(Dest.db());
    EXPECT_THROW(MakeTakeOver().ConvertOstrel(), FbError);
    EXPECT_FALSE(DM.TransDest->isActive());
    EXPECT_EQ(Snapshot(Dest.db()), before);
}

TEST_F(ConvPeriods, AReadingTwiceInOnePeriodIsOneRowWithTheLaterValues)
{
    {
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        FbTransaction tr(source);
        FbQuery(tr, QStringLiteral("insert into t_measures values (19, 1, '2010-03-01 12:00:00', "
                                   "170, 100, 80, 123, 'N', 'zweimal', 'N')"))
            .execute();
        tr.commit();
    }
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    EXPECT_EQ(Count(Dest.db(), QStringLiteral("single_measures")), 17);
    EXPECT_EQ(Rows(Dest.db(), QStringLiteral("select sys, remarks from single_measures where "
                                             "date_time = '2010-03-01 12:00:00'")),
              QStringList({QStringLiteral("170|zweimal")}));
    const QStringList first = Snapshot(Dest.db());
    Reconnect(QStringLiteral("vq3"));
    ASSERT_TRUE(Run->ConvertOstrel());
    EXPECT_EQ(Snapshot(Dest.db()), first);
}

// The names of the destination are upper-cased by the column's German collation ("MÜLLER",
// "WEIß"). Found on this engine: the parameter of "name_upper = upper(:name)" takes the column's
// collation, on an ISO8859_1 connection and on one without a character set alike, so that form
// matches "Müller". A name upper-cased by the program's own rules does not match: Qt's upper
// case of "Weiß" is "WEISS". The converter's comparison names the collation itself and leaves the
// upper-casing to the engine on both sides.
TEST_F(ConvPeriods, NamesAreUpperCasedAsTheDestinationDoesOnEveryConnection)
{
    {
        FbTransaction tr(Dest.db());
        FbQuery(tr, QStringLiteral("insert into patients (pa_id, pa_no, name) values (50, '50', "
                                   "'Weiß')"))
            .execute();
        tr.commit();
    }
    for (const char *charset : {"NONE", "ISO8859_1"}) {
        FbConnectParams params = EmbeddedParams(DestPath);
        params.charset = QLatin1String(charset);
        FbDatabase db;
        db.attach(params);
        FbTransaction tr(db, FbIsolation::ReadCommitted);
        const auto count = [&tr](const QString &where, const QString &name) {
            return FbSelectValue(tr, QStringLiteral("select count(*) from patients where ") + where,
                                 {{QStringLiteral("name"), name}})
                .toInt();
        };
        const QString converter = Konverter::NameMatchSql(QStringLiteral("name"));
        EXPECT_EQ(count(converter, QStringLiteral("müller")), 2) << charset;
        EXPECT_EQ(count(converter, QStringLiteral("weiß")), 1) << charset;
        EXPECT_EQ(count(QStringLiteral("name_upper = upper(:name)"), QStringLiteral("müller")), 2)
            << charset;
        EXPECT_EQ(count(QStringLiteral("name_upper = :name"), QStringLiteral("Weiß").toUpper()), 0)
            << charset;
    }
}

TEST_F(ConvPeriods, NightFlagsAgreeWithAnIndependentComputation)
{
    ASSERT_TRUE(MakeTakeOver().ConvertOstrel());
    // The source's readings with their periods' device, day start and night start, one per line.
    QTemporaryFile input;
    ASSERT_TRUE(input.open());
    {
        FbDatabase source;
        source.attach(EmbeddedParams(SourcePath));
        FbTransaction tr(source, FbIsolation::ReadCommitted);
        FbQuery q(tr, QStringLiteral("select s.device, m.date_time, s.daystart, s.nightstart "
                                     "from t_measures m join t_seasons s on s.season_id = "
                                     "m.season_id where s.patient_id <> 3 order by m.date_time"));
        q.open();
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < 4; ++i)
                fields << (q.value(i).isNull()
                               ? QString()
                               : (i == 0 ? q.value(i).toString()
                                         : q.value(i).toDateTime().toString(Qt::ISODate)));
            input.write((fields.join(QLatin1Char(';')) + QLatin1Char('\n')).toUtf8());
        }
    }
    input.flush();
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(OSTREL_FIXTURE_DIR "/converter/nightflags.py"), input.fileName()});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QStringList expected = QString::fromUtf8(script.readAllStandardOutput())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList stored =
        Rows(Dest.db(), QStringLiteral("select nightflag from "
                                       "single_measures order by date_time"));
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored.size(), 17);
}

// The rule by itself, on the cases worth a name.
TEST(ConvNightFlag, RulesOfTheRecordersAndTheHomeMonitors)
{
    const QDateTime day7(QDate(1899, 12, 30), QTime(7, 0));
    const QDateTime night22(QDate(2010, 3, 1), QTime(22, 0));
    const QDateTime night1(QDate(2010, 3, 1), QTime(1, 0));
    const QDateTime day6(QDate(2010, 3, 1), QTime(6, 0));
    struct Case {
        const char *device;
        QTime reading;
        QDateTime day, night;
        int flag;
    } cases[] = {
        {"3", QTime(6, 59, 58), day7, night22, 1},
        {"3", QTime(6, 59, 59), day7, night22, 0}, // the added second reaches the day start
        {"3", QTime(21, 59, 59), day7, night22, 1},
        {"3", QTime(12, 0), day7, night22, 0},
        // night start earlier in the day than day start, whatever their dates
        {"2", QTime(0, 59, 59), day6, night1, 1},
        {"2", QTime(3, 0), day6, night1, 1},
        {"2", QTime(5, 59, 59), day6, night1, 0},
        {"2", QTime(13, 0), day6, night1, 0},
        {"3", QTime(23, 0), day6, day6, 0}, // equal starts: never night
        {"C", QTime(12, 0), day7, night22, 0},
        {"C", QTime(12, 0, 1), day7, night22, 1},
        {"", QTime(23, 0), QDateTime(), QDateTime(), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Konverter::PeriodNightFlag(QLatin1String(c.device),
                                             QDateTime(QDate(2010, 3, 1), c.reading), c.day,
                                             c.night),
                  c.flag)
            << c.device << " " << c.reading.toString().toStdString();
}

TEST(ConvDeviceCode, BlanksGoAndHomeMonitorsBecomeC)
{
    EXPECT_EQ(Konverter::DestDeviceCode(QStringLiteral("3 ")).toString(), QStringLiteral("3"));
    EXPECT_EQ(Konverter::DestDeviceCode(QStringLiteral(" W")).toString(), QStringLiteral("C"));
    EXPECT_EQ(Konverter::DestDeviceCode(QStringLiteral("U")).toString(), QStringLiteral("U"));
    EXPECT_TRUE(Konverter::DestDeviceCode(QVariant()).isNull());
}

} // namespace
