// The stored oscillation samples of one cuff, as a table, with the cuff's factor.
#pragma once

#include <QDialog>

class QLabel;
class QTableView;
class TDMMain;
class TDMQuery;
class TOszProfile;

class TFrmRawData : public QDialog
{
    Q_OBJECT

public:
    TFrmRawData(TDMMain *dm, const TOszProfile &profile, QWidget *owner = nullptr);
    ~TFrmRawData() override;

    QLabel *LblFactor;
    QTableView *GrdRaw;
    TDMQuery *QryRaw;

protected:
    void done(int result) override;
};

int ShowRawData(QWidget *owner, TDMMain *dm, const TOszProfile &profile);
