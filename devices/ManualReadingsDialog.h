// The dialog that lists a period's manual, not excluded readings and lets the user add, change
// and delete them. Nothing reaches the database before OK; then the changes are written in one
// transaction and the period's start and end follow its readings.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QVector>

#include <memory>

class QAction;
class QKeyEvent;
class QPushButton;
class QTableView;
class ManualReadingList;
class ManualReading;
class FormTranslator;

// The grid's rows: one per manual reading, showing the node's values; no cell is editable.
class ManualReadingsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column : int {
        ColDate,
        ColTime,
        ColSys,
        ColDia,
        ColPuls,
        ColMap,
        ColPP,
        ColRem,
        ColMeID,   // hidden: the reading's me_id
        ColObject, // hidden: the row's node
        ColumnCount
    };

    explicit ManualReadingsModel(QObject *parent = nullptr);

    void SetCaption(int column, const QString &caption);
    int AppendRow(ManualReading *node); // returns the new row
    void RemoveRow(int row);
    void RowChanged(int row); // the node of the row was changed
    void Clear();
    ManualReading *Node(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVector<ManualReading *> m_rows; // not owned: the nodes belong to the list
    QString m_captions[ColumnCount];
};

class ManualReadingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ManualReadingsDialog(QWidget *owner = nullptr);
    ~ManualReadingsDialog() override;

    // Loads ManList (made for PeId when there is none yet) and fills the grid; the first row
    // gets the focus.
    void LoadData();
    // Writes deletions and readings in one transaction (ManualReadingList::SaveData); throws
    // FbError, committing nothing.
    void SaveData();

    // The focused row's node; nullptr when no row is focused.
    ManualReading *FocusedNode() const;

    QTableView *GrdManData;
    ManualReadingsModel *ManDataModel; // the rows of GrdManData
    QAction *ActNew;
    QAction *ActEdit;
    QAction *ActDelete;
    QPushButton *BtnNew;
    QPushButton *BtnEdit;
    QPushButton *BtnDelete;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    FormTranslator *siLang;

    qint32 PeId = 0;
    QVector<qint32> Deleted; // me_id of the stored readings removed in the dialog
    std::unique_ptr<ManualReadingList> ManList;

public slots:
    void ActNewExecute();
    void ActEditExecute();
    void ActDeleteExecute();
    void ViewFocusedRecordChanged();
    void ViewDblClick();
    void BtnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter edits, Insert adds, Delete deletes (without Shift, Ctrl or Alt); true when handled.
    bool ViewKeyDown(QKeyEvent *event);

private:
    QString Text(const char *id, const char *german) const;
    void ApplyColumnCaptions();
    void FocusRow(int row);
    // A deletion that would leave the period without any reading after a stored one was removed:
    // the period's start and end would have nothing to follow.
    bool WouldLeavePeriodEmpty(const ManualReading *node) const;
};

// Shows the dialog for the period; on OK the changes are saved (FbError reaches the caller, and
// nothing is committed then). Returns the dialog's result (QDialog::Accepted or Rejected).
int ExecuteManData(QWidget *owner, qint32 peId);
