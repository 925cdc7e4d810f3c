// The stored oscillation samples of one cuff, as a table, with the cuff's factor.
#pragma once

#include <QDialog>

class QLabel;
class QTableView;
class DataModule;
class GridQuery;
class CuffProfile;

class CuffRawDataDialog : public QDialog
{
    Q_OBJECT

public:
    CuffRawDataDialog(DataModule *dm, const CuffProfile &profile, QWidget *owner = nullptr);
    ~CuffRawDataDialog() override;

    QLabel *LblFactor;
    QTableView *GrdRaw;
    GridQuery *QryRaw;

protected:
    void done(int result) override;
};

int ShowRawData(QWidget *owner, DataModule *dm, const CuffProfile &profile);
