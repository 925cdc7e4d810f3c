// A read-only table model over the rows of one query, for the grids.
//
//     FbQuery q(sharedTransaction, "select pa_no, name, date_of_birth from patients");
//     model->setDisplayLabel("PA_NO", tr("Pat.-Nr."));
//     model->setDisplayFormat("DATE_OF_BIRTH", QLocale().dateFormat(QLocale::ShortFormat));
//     model->load(q);   // runs the query and takes all rows
//
// Columns are the query's fields in order, named as FbQuery names them (a table alias in front,
// "SM.SYS", is ignored when looking a field up). Labels, formats and alignments are kept by
// field name and survive load(), so a model can be set up once and reloaded. The display role
// gives the formatted text, the edit role the raw value.
//
// Display formats: for numbers a pattern of "0" (digit), "#" (optional digit), "." (decimal
// separator), "," (thousands grouping) with literal text around it, e.g. "#,##0.0 cm" or
// "##,##0.000 s"; for dates, times and time stamps a QLocale date-time format, e.g.
// "ddd, dd.MM.yyyy - hh:mm". Separators and day names come from the default QLocale.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

class FbQuery;

class FbQueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit FbQueryModel(QObject *parent = nullptr);

    // Runs the query (parameters already set) and replaces the rows; throws FbError, leaving the
    // model empty.
    void load(FbQuery &query);
    void clear();

    int fieldIndex(const QString &name) const; // -1 when there is no such column
    QString fieldName(int column) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &field) const;
    // First row whose field equals the value; -1 when there is none.
    int findRow(const QString &field, const QVariant &value) const;

    void setDisplayLabel(const QString &field, const QString &label);
    QString displayLabel(const QString &field) const; // the field name when none is set
    void setDisplayFormat(const QString &field, const QString &format);
    void setAlignment(const QString &field, Qt::Alignment alignment);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString fieldKey(const QString &name) const;

    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
    QHash<QString, QString> m_labels;
    QHash<QString, QString> m_formats;
    QHash<QString, Qt::Alignment> m_alignments;
};

// A value as the grids show it, with a display format as described above (empty: the locale's
// short date and time, numbers as they are).
QString FbFormatValue(const QVariant &value, const QString &format = QString());
