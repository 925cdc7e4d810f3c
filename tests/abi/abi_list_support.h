// The ABI measurement list frame of the tests: the settings stores and the data module on a fresh
// local database, the list frame on a clock of the test, patient 7 selected. A test's SetUp calls
// StartDataModule, stores its rows and then calls ShowList.
#pragma once

#include "AbiPage.h"
#include "DataModule.h"
#include "DmEnvironment.h"
#include "FbQuery.h"
#include "FbTransaction.h"
#include "GridQuery.h"
#include "MsgBoxHook.h"
#include "SimTicks.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <memory>

class AbiListTest : public ::testing::Test
{
protected:
    void StartDataModule()
    {
        Env.StartLocal(Temp.path());
        ASSERT_NE(DMMain, nullptr);
        ASSERT_FALSE(StartupFailed);
    }

    // The queries opened, the list frame made and patient 7 selected.
    void ShowList()
    {
        DMMain->OpenQueries();
        List = std::make_unique<AbiPage>(DMMain, Ticks);
        QObject::connect(DMMain->SrcMeasures, &GridQuerySource::DataChange, List.get(),
                         &AbiPage::MeasuresDataChange);
        SelectPatient();
    }

    // The frame goes before the data module it shows.
    void TearDown() override { List.reset(); }

    void SelectPatient()
    {
        DMMain->QryPatients->Refresh();
        ASSERT_TRUE(DMMain->QryPatients->Locate(QStringLiteral("PA_ID"), 7));
        DMMain->QryMeasures->Close();
        DMMain->QryMeasures->Open();
        List->MeasuresDataChange();
    }

    void Exec(const QString &sql, const QVariantMap &params = QVariantMap())
    {
        FbTransaction tr(Temp.db());
        FbQuery q(tr, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.execute();
        tr.commit();
    }

    TempDatabase Temp;
    DmEnvironment Env;
    std::shared_ptr<SimTicks> Ticks = std::make_shared<SimTicks>();
    std::unique_ptr<AbiPage> List;
    MsgBoxHook Boxes;
};
