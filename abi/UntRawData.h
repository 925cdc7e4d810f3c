// The stored oscillation samples of one cuff, as a table, with the cuff's factor.
#pragma once

#include <QDialog>

class QLabel;
class QTableView;
class DataModule;
class GridQuery;
class TOszProfile;

class TFrmRawData : public QDialog
{
    Q_OBJECT

public:
    TFrmRawData(DataModule *dm, const TOszProfile &profile, QWidget *owner = nullptr);
    ~TFrmRawData() override;

    QLabel *LblFactor;
    QTableView *GrdRaw;
    GridQuery *QryRaw;

protected:
    void done(int result) override;
};

int ShowRawData(QWidget *owner, DataModule *dm, const TOszProfile &profile);
