// A script that failed part-way can be run again: for every statement of a script, a run that
// fails just before that statement (after everything before it committed) is followed by a
// second run of the script, which must complete with the same schema and data as a run that
// never failed. Shared by the test programs that cover the scripts in two halves.
#pragma once

#include "test_upgrade_support.h"

#include "FbSqlText.h"

namespace upgradetest
{

inline const char *const kStop = "UPGRADE_STOPPED_HERE";

// The script text with a failing statement put in front of statement `index`, written with the
// terminator in force at that point.
inline QString withFailureBefore(const QString &text, int index)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QVector<FbScript::Statement> statements = FbScript(text).statements();
    QString terminator = QStringLiteral(";");
    for (int i = 0; i < index; ++i) {
        if (statements.at(i).kind == FbScript::Statement::SetTerm)
            terminator = setTerm.match(statements.at(i).text).captured(1);
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.insert(statements.at(index).line - 1,
                 QStringLiteral("SELECT 1 FROM %1%2").arg(QLatin1String(kStop), terminator));
    return lines.join(QLatin1Char('\n'));
}

inline int startVersionOf(const SchemaUpgradeStep &script)
{
    const QVector<int> &versions = oldVersions();
    const int index = int(versions.indexOf(script.Threshold));
    return index > 0 ? versions.at(index - 1) : 41; // 41 -> 42 starts at the last old version
}

struct FailurePoint {
    int script;    // index into UpgradeScripts()
    int statement; // the statement the failing run stops before
    int line;
};

inline bool isGrant(const FbScript::Statement &statement)
{
    return statement.kind == FbScript::Statement::Sql &&
           FbFirstWord(statement.text) == QLatin1String("GRANT");
}

// Every statement of the named scripts, but the second and later of a run of grants: a grant
// repeated is harmless by itself, so stopping between two of them shows nothing new.
inline std::vector<FailurePoint> failurePointsOf(const QStringList &scriptNames)
{
    std::vector<FailurePoint> points;
    const QVector<SchemaUpgradeStep> &scripts = UpgradeScripts();
    for (int s = 0; s < scripts.size(); ++s) {
        if (!scriptNames.contains(scripts.at(s).Name))
            continue;
        const QVector<FbScript::Statement> statements =
            FbScript(UpgradeScriptText(scripts.at(s))).statements();
        for (int i = 0; i < statements.size(); ++i) {
            if (statements.at(i).kind != FbScript::Statement::Sql)
                continue;
            if (i > 0 && isGrant(statements.at(i)) && isGrant(statements.at(i - 1)))
                continue;
            points.push_back({s, i, statements.at(i).line});
        }
    }
    return points;
}

inline std::string failurePointName(const ::testing::TestParamInfo<FailurePoint> &info)
{
    return UpgradeScripts().at(info.param.script).Name.toStdString() + "_Line" +
           std::to_string(info.param.line);
}

struct Result {
    QStringList schema;
    QStringList data;
};

// Schema and data after an undisturbed run of the script, once per script.
inline const Result &undisturbedResult(int scriptIndex)
{
    static std::map<int, Result> results;
    auto found = results.find(scriptIndex);
    if (found != results.end())
        return found->second;
    const SchemaUpgradeStep &script = UpgradeScripts().at(scriptIndex);
    OldDatabase db(startVersionOf(script));
    db.detach();
    UpgradeErrors errors;
    EXPECT_TRUE(RunUpgradeScript(UpgradeScriptText(script), db.params(), errors.sink()))
        << errors.lastText();
    Result result{schemaSnapshot(db.db()), dataSnapshot(db.db())};
    return results.emplace(scriptIndex, result).first->second;
}

} // namespace upgradetest

class UpgradeResume : public ::testing::TestWithParam<upgradetest::FailurePoint>
{
};

TEST_P(UpgradeResume, SecondRunCompletesLikeAnUndisturbedRun)
{
    using namespace upgradetest;
    const FailurePoint point = GetParam();
    const SchemaUpgradeStep &script = UpgradeScripts().at(point.script);
    const QString text = UpgradeScriptText(script);
    const int startVersion = startVersionOf(script);

    UpgradeErrors errors;
    OldDatabase db(startVersion);
    db.detach();

    ASSERT_FALSE(
        RunUpgradeScript(withFailureBefore(text, point.statement), db.params(), errors.sink()));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.last().message().contains(QLatin1String(kStop))) << errors.lastText();
    EXPECT_EQ(schemaVersionRow(db.db()), startVersion ? QString::number(startVersion) : QString());
    db.detach();

    errors.clear();
    ASSERT_TRUE(RunUpgradeScript(text, db.params(), errors.sink())) << errors.lastText();
    EXPECT_EQ(schemaVersionRow(db.db()), QString::number(script.Threshold));

    const Result &expected = undisturbedResult(point.script);
    const QStringList schema = schemaSnapshot(db.db());
    EXPECT_TRUE(schema == expected.schema) << difference(schema, expected.schema);
    const QStringList data = dataSnapshot(db.db());
    EXPECT_TRUE(data == expected.data) << difference(data, expected.data);
}
