// Schema upgrades against real embedded databases: which scripts a version needs, the version-0
// database with second measurements brought to 42, every old version reaching the schema of a
// new database with its data, the PWV back-fill of 41 -> 42, and a failed script that is run
// again after its cause was removed.
#include "test_upgrade_support.h"

#include <QDateTime>

#include <cmath>

using namespace upgradetest;

namespace
{

QStringList namesOf(const QVector<SchemaUpgradeStep> &scripts)
{
    QStringList names;
    for (const SchemaUpgradeStep &script : scripts)
        names << script.Name;
    return names;
}

void expectSchemaOfANewDatabase(FbDatabase &db)
{
    const QStringList upgraded = schemaSnapshot(db);
    EXPECT_TRUE(upgraded == freshSchema42()) << difference(upgraded, freshSchema42());
    EXPECT_GT(upgraded.size(), 200); // the snapshot did read the system tables
}

int count(FbDatabase &db, const QString &table)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    return FbSelectValue(tr, QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

QVariant valueOf(FbDatabase &db, const QString &sql)
{
    FbTransaction tr(db, FbIsolation::Concurrency);
    return FbSelectValue(tr, sql);
}

// Pulse-wave velocity as the schema defines it, worked out here from the samples.
double expectedPwv(const QVector<double> &transitTimes, double heightCm)
{
    auto mean = [&](double low, double high) {
        double sum = 0;
        int n = 0;
        for (double t : transitTimes) {
            if (t >= low && t <= high) {
                sum += t;
                ++n;
            }
        }
        return n ? sum / n : std::nan("");
    };
    const double m1 = mean(0.04, 0.2);
    const double m2 = mean(0.8 * m1, 1.2 * m1);
    const double h = heightCm / 100;
    const double la = 0.8129 * h + 0.12328;
    const double lb = 0.2195 * h - 0.020734;
    return std::isnan(m2) ? 0 : (la - lb) / m2;
}

} // namespace

// ---- which scripts run -------------------------------------------------------------------------

TEST(UpgradeThresholds, ScriptsChosenByTheVersionReadBefore)
{
    const QStringList all{"ScrUpdate0To1",   "ScrUpdate10To20", "ScrUpdate20To21",
                          "ScrUpdate21To40", "ScrUpdate40To41", "ScrUpdate41To42"};
    const struct {
        int version;
        int firstScript; // index into all; 6 = none
    } cases[] = {{-1, 0}, {0, 0},  {9, 0},  {10, 1}, {19, 1}, {20, 2}, {21, 3},
                 {39, 3}, {40, 4}, {41, 5}, {42, 6}, {43, 6}, {100, 6}};
    for (const auto &c : cases) {
        EXPECT_EQ(namesOf(UpgradeScriptsFor(c.version)), all.mid(c.firstScript))
            << "version " << c.version;
    }
}

TEST(UpgradeThresholds, EveryScriptTextIsBuiltIn)
{
    for (const SchemaUpgradeStep &script : UpgradeScripts()) {
        const QString text = UpgradeScriptText(script);
        EXPECT_FALSE(FbScript(text).statements().isEmpty()) << script.Name.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("'%1'").arg(script.Threshold)))
            << script.Name.toStdString() << " does not write its version";
    }
}

TEST(UpgradeThresholds, NothingRunsFromVersion42On)
{
    UpgradeErrors errors;
    FbConnectParams nowhere = EmbeddedParams("/nonexistent/folder/none.fdb");
    QStringList ran;
    EXPECT_TRUE(RunSchemaUpgrade(42, nowhere, errors.sink(), &ran));
    EXPECT_TRUE(RunSchemaUpgrade(43, nowhere, errors.sink(), &ran));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(errors.count(), 0);
}

// ---- version 0 with second measurements
// ------------------------------------------------------------

TEST(Upgrade, Version0WithSecondMeasurementsReaches42)
{
    UpgradeErrors errors;
    OldDatabase old(0);
    {
        FbTransaction tr(old.db(), FbIsolation::Concurrency);
        FbQuery q(tr, "insert into patients (pa_id, pa_no, name) values (4, :no, :name)");
        q.setParam("no", "77").setParam("name", QString::fromUtf8("Müller"));
        q.execute();
        tr.commit();
    }
    old.detach();

    QStringList ran;
    ASSERT_TRUE(RunSchemaUpgrade(0, old.params(), errors.sink(), &ran)) << errors.lastText();
    EXPECT_EQ(ran, namesOf(UpgradeScripts()));
    EXPECT_EQ(errors.count(), 0);

    FbDatabase &db = old.db();
    EXPECT_EQ(schemaVersionRow(db), "42");
    expectSchemaOfANewDatabase(db);

    // Each second measurement became a row of its own with a new key, dated by DATE_POST.
    FbTransaction tr(db, FbIsolation::Concurrency);
    FbQuery q(tr, "select me_id, pa_id, date_pre, sys_left_top, sys_right_bottom, dia_left_top, "
                  "puls_right_bottom, arrhythm_left_top, arrhythm_left_bottom, "
                  "osz_factor_left_top from measures order by me_id");
    q.open();
    struct Row {
        int id, patient;
        QDateTime date;
        int sysLT, sysRB, diaLT, pulsRB, arrLT, arrLB;
    };
    const Row expected[] = {
        {1, 1, QDateTime(QDate(2010, 3, 1), QTime(10, 0)), 120, 143, 80, 63, 0, 0},
        {2, 1, QDateTime(QDate(2010, 4, 1), QTime(9, 30)), 140, 125, 90, 71, 0, 0},
        {3, 2, QDateTime(QDate(2011, 5, 2), QTime(11, 0)), 150, 155, 95, 78, 0, 0},
        {4, 3, QDateTime(QDate(2012, 6, 3), QTime(8, 0)), 0, 0, 0, 0, 0, 0},
        {5, 1, QDateTime(QDate(2010, 3, 1), QTime(10, 20)), 125, 150, 81, 67, 1, 1},
        {6, 2, QDateTime(QDate(2011, 5, 2), QTime(11, 30)), 148, 152, 94, 71, 0, 1},
    };
    for (const Row &row : expected) {
        ASSERT_TRUE(q.next()) << "measurement " << row.id;
        EXPECT_EQ(q.asInt("ME_ID"), row.id);
        EXPECT_EQ(q.asInt("PA_ID"), row.patient) << row.id;
        EXPECT_EQ(q.asDateTime("DATE_PRE"), row.date) << row.id;
        EXPECT_EQ(q.asInt("SYS_LEFT_TOP"), row.sysLT) << row.id;
        EXPECT_EQ(q.asInt("SYS_RIGHT_BOTTOM"), row.sysRB) << row.id;
        EXPECT_EQ(q.asInt("DIA_LEFT_TOP"), row.diaLT) << row.id;
        EXPECT_EQ(q.asInt("PULS_RIGHT_BOTTOM"), row.pulsRB) << row.id;
        EXPECT_EQ(q.asInt("ARRHYTHM_LEFT_TOP"), row.arrLT) << row.id;
        EXPECT_EQ(q.asInt("ARRHYTHM_LEFT_BOTTOM"), row.arrLB) << row.id;
        EXPECT_TRUE(q.isNull("OSZ_FACTOR_LEFT_TOP")) << row.id;
    }
    EXPECT_FALSE(q.next());
    EXPECT_EQ(FbGenId(tr, "GEN_MEASURES_ID", 0), 6);

    // Patients: the CHAR number lost its pad blanks, the remarks and names stayed; the upper-case
    // name follows the German collation now.
    EXPECT_EQ(FbSelectValue(tr, "select '<' || pa_no || '>' from patients where pa_id = 1"),
              "<123>");
    EXPECT_EQ(FbSelectValue(tr, "select remarks from patients where pa_id = 1"), "first patient");
    EXPECT_EQ(FbSelectValue(tr, "select name_upper from patients where pa_id = 4"),
              QString::fromUtf8("MÜLLER"));
    EXPECT_EQ(FbSelectValue(tr, "select content from settings where name = 'DOCNAME'"), "Dr. Test");
    // No script fills the sort key of existing patients; the trigger does on the next write.
    EXPECT_TRUE(FbSelectValue(tr, "select pa_no_sort from patients where pa_id = 2").isNull());
    FbQuery touch(tr, "update patients set prename = prename where pa_id = 2");
    touch.execute();
    EXPECT_EQ(FbSelectValue(tr, "select pa_no_sort from patients where pa_id = 2"), "00000123-B");
}

// ---- every old version
// ---------------------------------------------------------------------------

class UpgradeFromVersion : public ::testing::TestWithParam<int>
{
};

TEST_P(UpgradeFromVersion, ReachesTheSchemaOfANewDatabaseWithItsData)
{
    const int version = GetParam();
    UpgradeErrors errors;
    OldDatabase old(version);
    old.detach();

    ASSERT_TRUE(RunSchemaUpgrade(version, old.params(), errors.sink())) << errors.lastText();
    EXPECT_EQ(errors.count(), 0);

    FbDatabase &db = old.db();
    EXPECT_EQ(schemaVersionRow(db), "42");
    expectSchemaOfANewDatabase(db);

    EXPECT_EQ(count(db, "patients"), 3);
    EXPECT_EQ(count(db, "measures"), 6);
    EXPECT_EQ(count(db, "settings"), 2);
    EXPECT_EQ(count(db, "osz_profiles"), version >= 20 ? 3 : 0);
    EXPECT_EQ(count(db, "rem_templates"), version >= 21 ? 1 : 0);
    EXPECT_EQ(count(db, "periods"), version >= 40 ? 2 : 0);
    EXPECT_EQ(count(db, "single_measures"), version >= 40 ? 5 : 0);
    EXPECT_EQ(count(db, "pwts"), version >= 41 ? 7 : 0);
    EXPECT_EQ(valueOf(db, "select sys_left_top from measures where me_id = 5"), 125);
    EXPECT_EQ(valueOf(db, "select remarks from patients where pa_id = 1"), "first patient");
    if (version >= 20) {
        EXPECT_DOUBLE_EQ(
            valueOf(db, "select osz_factor_left_top from measures where me_id = 1").toDouble(),
            1.5);
    }
    if (version >= 21) {
        EXPECT_EQ(valueOf(db, "select mad_right_top from measures where me_id = 2"), 98);
    }
    if (version >= 40) {
        EXPECT_EQ(valueOf(db, "select remarks from single_measures where me_id = 3"),
                  "nach Belastung");
        EXPECT_EQ(valueOf(db, "select exclude from single_measures where me_id = 2"), 1);
    }
    // The back-fill found transit samples only where the fixture has them (version 41).
    EXPECT_EQ(valueOf(db, "select count(*) from measures where current_pa_size is not null"),
              version >= 41 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(OldVersions, UpgradeFromVersion, ::testing::Values(0, 10, 20, 21, 40, 41),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "V" + std::to_string(info.param);
                         });

TEST(Upgrade, From21ExactlyThreeScriptsRun)
{
    UpgradeErrors errors;
    OldDatabase old(21);
    EXPECT_EQ(schemaVersionRow(old.db()), "21");
    old.detach();

    QStringList ran;
    ASSERT_TRUE(RunSchemaUpgrade(21, old.params(), errors.sink(), &ran)) << errors.lastText();
    EXPECT_EQ(ran, (QStringList{"ScrUpdate21To40", "ScrUpdate40To41", "ScrUpdate41To42"}));
    EXPECT_EQ(schemaVersionRow(old.db()), "42");
}

TEST(Upgrade, FixturesCarryTheVersionTheirScriptWrote)
{
    for (int version : oldVersions()) {
        OldDatabase old(version);
        EXPECT_EQ(schemaVersionRow(old.db()), version == 0 ? QString() : QString::number(version));
    }
}

// ---- 41 -> 42: PWV back-fill
// ---------------------------------------------------------------------

TEST(Upgrade41To42, BackFillsVelocitiesForPlausibleHeightsWithTransitSamples)
{
    UpgradeErrors errors;
    OldDatabase old(41);
    {
        // A short patient whose greater PWV stays below 2.8 m/s, and a measurement with samples
        // of the left arm only.
        FbTransaction tr(old.db(), FbIsolation::Concurrency);
        for (const char *sql : {
                 "insert into patients (pa_id, pa_no, name, pa_size) values (10, '10', 'K', 50)",
                 "insert into measures (me_id, pa_id, date_pre) values (20, 10, "
                 "'2014-01-01 10:00')",
                 "insert into pwts (pwt_id, me_id, pos, pt) values (20, 20, 'AL', 0.19)",
                 "insert into pwts (pwt_id, me_id, pos, pt) values (21, 20, 'AR', 0.18)",
                 "insert into measures (me_id, pa_id, date_pre) values (21, 1, "
                 "'2014-02-01 10:00')",
                 "insert into pwts (pwt_id, me_id, pos, pt) values (22, 21, 'AL', 0.09)",
             }) {
            FbQuery q(tr, sql);
            q.execute();
        }
        tr.commit();
    }
    old.detach();

    ASSERT_TRUE(RunScrUpdate41To42(old.params(), errors.sink())) << errors.lastText();
    EXPECT_EQ(errors.count(), 0);

    FbTransaction tr(old.db(), FbIsolation::Concurrency);
    FbQuery q(tr, "select bapwv_l, bapwv_r, cfpwv, current_pa_size from measures "
                  "where me_id = :id");
    auto row = [&](int id) {
        q.setParam("id", id);
        q.open();
        EXPECT_TRUE(q.next()) << id;
    };

    const double left = expectedPwv({0.100, 0.110, 0.300}, 175);
    const double right = expectedPwv({0.120, 0.150}, 175);
    row(1);
    EXPECT_NEAR(q.asDouble("BAPWV_L"), left, 1e-5);
    EXPECT_NEAR(q.asDouble("BAPWV_R"), right, 1e-5);
    EXPECT_NEAR(q.asDouble("CFPWV"), 0.833 * std::max(left, right) - 2.333, 1e-5);
    EXPECT_GT(q.asDouble("CFPWV"), 0);
    EXPECT_DOUBLE_EQ(q.asDouble("CURRENT_PA_SIZE"), 175);

    // Height 5: transit samples, but no plausible height: the PWV columns stay empty.
    row(3);
    for (const char *column : {"BAPWV_L", "BAPWV_R", "CFPWV", "CURRENT_PA_SIZE"})
        EXPECT_TRUE(q.isNull(column)) << column;

    // No transit samples: empty as well.
    row(2);
    for (const char *column : {"BAPWV_L", "BAPWV_R", "CFPWV", "CURRENT_PA_SIZE"})
        EXPECT_TRUE(q.isNull(column)) << column;

    // Greater PWV below about 2.8 m/s: cfPWV 0.
    row(20);
    EXPECT_NEAR(q.asDouble("BAPWV_L"), expectedPwv({0.19}, 50), 1e-5);
    EXPECT_NEAR(q.asDouble("BAPWV_R"), expectedPwv({0.18}, 50), 1e-5);
    EXPECT_LT(std::max(q.asDouble("BAPWV_L"), q.asDouble("BAPWV_R")), 2.8);
    EXPECT_EQ(q.value("CFPWV").toDouble(), 0.0);
    EXPECT_FALSE(q.isNull("CFPWV"));
    EXPECT_DOUBLE_EQ(q.asDouble("CURRENT_PA_SIZE"), 50);

    // Samples of one arm only: the other side is 0, not empty.
    row(21);
    EXPECT_NEAR(q.asDouble("BAPWV_L"), expectedPwv({0.09}, 175), 1e-5);
    EXPECT_FALSE(q.isNull("BAPWV_R"));
    EXPECT_EQ(q.asDouble("BAPWV_R"), 0.0);

    // The procedure reads the stored values.
    FbQuery p(tr, "select pwv_left, cf_pwv, abi_left from pwvbypatient(1, 0, 0) "
                  "where datepre = '2010-03-01 10:00'");
    p.open();
    ASSERT_TRUE(p.next());
    EXPECT_NEAR(p.asDouble("PWV_LEFT"), left, 1e-5);
    EXPECT_NEAR(p.asDouble("ABI_LEFT"), 0.9, 1e-4);
}

// ---- a failing script
// ----------------------------------------------------------------------------

TEST(UpgradeFailure, StopsKeepsTheVersionShowsTheErrorAndARetryCompletes)
{
    UpgradeErrors errors;
    OldDatabase old(0);
    // A number of 11 characters does not fit the new VARCHAR(10): the script fails in the
    // middle, after the steps before the copy have committed.
    runSql(old.db(), "insert into patients (pa_id, pa_no, name) values (9, '12345678901', 'Lang')");
    old.detach();

    QStringList ran;
    EXPECT_FALSE(RunSchemaUpgrade(0, old.params(), errors.sink(), &ran));
    EXPECT_EQ(ran, QStringList{"ScrUpdate0To1"}); // the later scripts do not run
    ASSERT_EQ(errors.count(), 1);
    EXPECT_NE(errors.last().errorCode(), 0); // the engine's error, passed on as it came
    EXPECT_TRUE(errors.last().message().contains("truncation")) << errors.lastText();

    EXPECT_EQ(schemaVersionRow(old.db()), QString()); // still version 0
    EXPECT_EQ(valueOf(old.db(), "select count(*) from rdb$relation_fields "
                                "where rdb$relation_name = 'PATIENTS' "
                                "and rdb$field_name = 'PA_NO_NEW'"),
              1); // the failed run left its first steps behind

    // The cause removed, the start-up asks again and the same upgrade completes.
    runSql(old.db(), "update patients set pa_no = '1234567890' where pa_id = 9");
    old.detach();
    errors.clear();
    ran.clear();
    ASSERT_TRUE(RunSchemaUpgrade(0, old.params(), errors.sink(), &ran)) << errors.lastText();
    EXPECT_EQ(ran, namesOf(UpgradeScripts()));
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(schemaVersionRow(old.db()), "42");
    expectSchemaOfANewDatabase(old.db());
    EXPECT_EQ(valueOf(old.db(), "select pa_no from patients where pa_id = 9"), "1234567890");
    EXPECT_EQ(count(old.db(), "measures"), 6);
}

TEST(UpgradeFailure, UnreachableDatabaseIsReportedAsFailure)
{
    UpgradeErrors errors;
    QTemporaryDir dir;
    EXPECT_FALSE(RunScrUpdate0To1(EmbeddedParams(dir.filePath("missing.fdb")), errors.sink()));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_NE(errors.last().errorCode(), 0) << errors.lastText();
    // Without a receiver the error goes to the log and the failure still shows in the result.
    EXPECT_FALSE(RunScrUpdate0To1(EmbeddedParams(dir.filePath("missing.fdb")), nullptr));
}
