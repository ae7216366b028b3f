/*
 * Binds widgets to the current record of a ClientDataSet. For the editors and DBText, a
 * FieldDataLink turns the dataset's signals into changed(), on which the widget refreshes; typed
 * text goes back through write(), during which the link keeps quiet so that the text is not
 * replaced under the operator's hands. The grid works through a model instead and keeps its
 * current row and the dataset's record in step, with a flag that stops one side from answering the
 * other.
 */
#include "dbcontrols.h"

#include "core/datetimetext.h"
#include "core/errors.h"
#include "dataset/clientdataset.h"
#include "dataset/datasetmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QSignalBlocker>

namespace qel {

// --- FieldDataLink -------------------------------------------------------------

FieldDataLink::FieldDataLink(QObject* parent) : QObject(parent) {}

// Drops the old connections first, so a link moved to another dataset no longer hears the former
// one. The closing notify() also runs for a null dataset, which empties the widget.
void FieldDataLink::setSource(ClientDataSet* dataSet, const QString& fieldName) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    m_fieldName = fieldName;
    if (dataSet) {
        m_connections
            << connect(dataSet, &ClientDataSet::dataReset, this, &FieldDataLink::notify)
            << connect(dataSet, &ClientDataSet::currentChanged, this, &FieldDataLink::notify)
            << connect(dataSet, &ClientDataSet::rowChanged, this, &FieldDataLink::rowChanged)
            << connect(dataSet, &ClientDataSet::rowRemoved, this, &FieldDataLink::notify)
            << connect(dataSet, &ClientDataSet::rowInserted, this, &FieldDataLink::notify)
            << connect(dataSet, &ClientDataSet::stateChanged, this, &FieldDataLink::notify)
            << connect(dataSet, &QObject::destroyed, this, &FieldDataLink::notify);
    }
    notify();
}

// The value is remembered even while writing, so a later rowChanged() with the same value is not
// taken for news.
void FieldDataLink::notify() {
    m_lastValue = currentValue();
    if (!m_writing)
        emit changed();
}

// A row's values changed: only a change of this field in the current record is
// news. Writing another field of the record must not put this field's value back
// into an editor the operator is typing in ("12." would become "12").
void FieldDataLink::rowChanged() {
    if (currentValue() != m_lastValue)
        notify();
}

// An invalid QVariant stands for a missing field or record, so gaining or losing the record also
// shows up as a difference in rowChanged().
QVariant FieldDataLink::currentValue() const {
    const auto f = field();
    return f && hasRecord() ? f->Value() : QVariant();
}

std::optional<Field> FieldDataLink::field() const {
    if (!m_dataSet || !m_dataSet->Active() || m_fieldName.isEmpty())
        return std::nullopt;
    return m_dataSet->FindField(m_fieldName);
}

bool FieldDataLink::hasRecord() const {
    if (!field())
        return false;
    // A record being inserted counts even when the list has no rows yet, so the first record of an
    // empty list can be typed in.
    const DataSetState state = m_dataSet->State();
    return state == DataSetState::Insert || state == DataSetState::Edit || !m_dataSet->IsEmpty();
}

bool FieldDataLink::canModify() const {
    const auto f = field();
    if (!f || !hasRecord())
        return false;
    return !m_dataSet->ReadOnly() && !f->ReadOnly() && !f->IsCalculated() && !f->IsLookup() &&
           f->DataType() != FieldType::Dataset;
}

QString FieldDataLink::displayText() const {
    const auto f = field();
    if (!f || !hasRecord() || f->IsNull())
        return QString();
    if (f->DataType() == FieldType::DateTime)
        return dateTimeText(f->AsDateTime());
    return f->AsString();
}

// 0 means no limit; write() and the editors test for that before they cut or compare.
int FieldDataLink::maxLength() const {
    const auto f = field();
    if (!f || f->DataType() != FieldType::String)
        return 0;
    return qMax(0, f->Size());
}

// Works in two passes: the text is parsed first, and only a usable value lets the dataset enter
// edit state. False means that nothing was stored; callers then ask canModify() to tell unfinished
// input from a record that cannot be changed.
bool FieldDataLink::write(const QString& text) {
    auto f = field();
    if (!f || !canModify())
        return false;

    // Check the text against the field's type before touching the record, so an
    // unfinished number ("-", "1.") never puts a wrong value into it.
    QVariant value;
    // Blank text passes the parse and later clears a number, date or boolean field. String and
    // memo fields keep it as typed: two spaces clear an Integer field but are stored as two spaces
    // in a String field.
    const bool empty = text.trimmed().isEmpty();
    bool ok = true;
    switch (f->DataType()) {
    case FieldType::Integer:
        // A failed parse leaves `ok` false: "12" gives 12, while "-" or "1.5" is turned down here
        // and the record stays as it was.
        if (!empty)
            value = text.trimmed().toLongLong(&ok);
        break;
    case FieldType::Float:
        if (!empty)
            value = text.trimmed().toDouble(&ok);
        break;
    case FieldType::DateTime:
        if (!empty) {
            const QDateTime dt = parseDateTimeText(text.trimmed());
            ok = dt.isValid();
            value = dt;
        }
        break;
    default:
        break;
    }
    if (!ok)
        return false;

    // Raised before Edit(), because the state change it makes is connected to notify(), which
    // would otherwise refresh the editor with the old value. The guard lowers the flag on each way
    // out, exceptions included.
    m_writing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_writing};
    try {
        // In insert or edit state the value goes straight into the record already open.
        if (m_dataSet->State() == DataSetState::Browse)
            m_dataSet->Edit();
        f = field(); // Edit may recompute fields
        if (!f)
            return false;
        switch (f->DataType()) {
        case FieldType::String:
        case FieldType::Memo:
            // Text beyond the field's size is cut: with size 10, the first 10 of 12 characters are
            // stored.
            f->SetAsString(maxLength() > 0 ? text.left(maxLength()) : text);
            break;
        case FieldType::Boolean:
            if (empty)
                f->Clear();
            else
                f->SetAsString(text);
            break;
        default:
            if (empty)
                f->Clear();
            else
                f->SetValue(value);
            break;
        }
    } catch (const Error&) {
        // If Edit() had already succeeded, the record stays in edit state.
        return false;
    }
    return true;
}

// --- DBGrid --------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    // The row height follows the font: a font 16 pixels high gives rows of 24.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    // The last column fills the remaining room, so its entry in the width list does not fix its
    // size.
    horizontalHeader()->setStretchLastSection(true);
}

void DBGrid::setDataSet(ClientDataSet* dataSet, const QString& fieldNames) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    DataSetModel* old = m_model;
    m_model = dataSet ? new DataSetModel(dataSet, this) : nullptr;
    if (m_model && !fieldNames.isEmpty())
        m_model->SetColumns(fieldNames);
    // The view lets go of the old model before that is deleted. setModel also creates a new
    // selection model, so the connection to selectionModel() below has to come after it.
    setModel(m_model);
    delete old;
    if (!dataSet)
        return;
    // A reset may lay the header out anew, so the stored widths are applied again.
    m_connections << connect(m_model, &QAbstractItemModel::modelReset, this,
                             &DBGrid::applyColumnWidths);
    m_connections << connect(
        selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { currentRowChangedInView(current); });
    // Queued behind the model's own handling of the same signals.
    m_connections << connect(dataSet, &ClientDataSet::currentChanged, this, &DBGrid::followDataSet)
                  << connect(dataSet, &ClientDataSet::dataReset, this, &DBGrid::followDataSet)
                  << connect(dataSet, &ClientDataSet::rowInserted, this, &DBGrid::followDataSet)
                  << connect(dataSet, &ClientDataSet::rowRemoved, this, &DBGrid::followDataSet);
    followDataSet();
}

// The widths are kept as well as applied, for the model resets that follow.
void DBGrid::setColumnWidths(const QList<int>& widths) {
    m_columnWidths = widths;
    applyColumnWidths();
}

void DBGrid::applyColumnWidths() {
    for (int i = 0; i < m_columnWidths.size(); ++i)
        setColumnWidth(i, m_columnWidths[i]);
}

ClientDataSet* DBGrid::dataSet() const {
    return m_model ? m_model->dataSet() : nullptr;
}

void DBGrid::followDataSet() {
    ClientDataSet* ds = dataSet();
    if (!ds || m_syncing)
        return;
    // RecNo counts from 1 and rows from 0: record 1 is row 0, and a RecNo of 0 gives -1, which
    // clears the selection.
    const int row = ds->RecNo() - 1;
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        // Keeps the column the operator was in; without a current index the column is -1 and
        // becomes 0.
        const int column = qMax(0, currentIndex().column());
        const QModelIndex index = m_model->index(row, column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

// The opposite direction of followDataSet(): a row picked in the view becomes the dataset's
// current record. The flag makes followDataSet() ignore the currentChanged signal this causes.
void DBGrid::currentRowChangedInView(const QModelIndex& current) {
    if (m_syncing || !current.isValid())
        return;
    m_syncing = true;
    m_model->setCurrentRow(current.row());
    m_syncing = false;
}

// --- DBEdit ----------------------------------------------------------------------

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    connect(&m_link, &FieldDataLink::changed, this, &DBEdit::refresh);
    // The dataset may have become read-only since the last refresh: then the
    // keystroke is undone.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A rejected text in a field that can be modified, such as a lone "-", stays in the editor
        // so that typing can go on.
        if (!m_link.write(text) && !m_link.canModify())
            refresh();
    });
    // After editing, show the value as the record holds it.
    connect(this, &QLineEdit::editingFinished, this, &DBEdit::refresh);
    refresh();
}

void DBEdit::setDataSource(ClientDataSet* dataSet, const QString& fieldName) {
    m_link.setSource(dataSet, fieldName);
}

namespace {
// A read-only editor looks it: the background of the window, not of an input.
void markReadOnly(QWidget* editor, bool readOnly) {
    // Both colours come from the application's palette, not the editor's own, so switching back
    // from read-only restores the normal background.
    QPalette palette = editor->palette();
    const QPalette standard = QApplication::palette(editor);
    palette.setColor(QPalette::Base,
                     readOnly ? standard.color(QPalette::Window) : standard.color(QPalette::Base));
    editor->setPalette(palette);
}
} // namespace

void DBEdit::refresh() {
    const int max = m_link.maxLength();
    // 32767 is QLineEdit's own default limit, set again so that a shorter limit from a former
    // field does not linger.
    setMaxLength(max > 0 ? max : 32767);
    setReadOnly(!m_link.canModify());
    markReadOnly(this, isReadOnly());
    // Our own writes do not come back here (the link keeps quiet while writing),
    // so an unfinished number the user is typing stays as typed.
    const QString shown = m_link.displayText();
    // setText moves the cursor to the end and drops the undo history, so it is skipped when the
    // text already matches.
    if (text() != shown)
        setText(shown);
}

// --- DBMemo ----------------------------------------------------------------------

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    connect(&m_link, &FieldDataLink::changed, this, &DBMemo::refresh);
    // Unlike QLineEdit::textEdited, textChanged also fires for text set by the program, so
    // refresh() raises m_refreshing to keep edited() from writing it back.
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::edited);
    refresh();
}

void DBMemo::setDataSource(ClientDataSet* dataSet, const QString& fieldName) {
    m_link.setSource(dataSet, fieldName);
}

void DBMemo::refresh() {
    setReadOnly(!m_link.canModify());
    markReadOnly(this, isReadOnly());
    const QString shown = m_link.displayText();
    if (toPlainText() == shown)
        return;
    m_refreshing = true;
    setPlainText(shown);
    m_refreshing = false;
}

void DBMemo::edited() {
    if (m_refreshing || isReadOnly())
        return;
    const QString text = toPlainText();
    const int max = m_link.maxLength();
    const bool written = m_link.write(text);
    // The link is quiet during its own write, so a cut text must be fetched here. With a limit of
    // 10 and 12 characters typed, the field holds the first 10 and the memo then shows just those.
    if ((!written && !m_link.canModify()) || (max > 0 && text.size() > max))
        refresh(); // show the text as the field keeps it
}

// --- DBText ----------------------------------------------------------------------

DBText::DBText(QWidget* parent) : QLabel(parent) {
    // No first refresh is needed: the label starts empty, and setSource() notifies at once.
    connect(&m_link, &FieldDataLink::changed, this, &DBText::refresh);
}

void DBText::setDataSource(ClientDataSet* dataSet, const QString& fieldName) {
    m_link.setSource(dataSet, fieldName);
}

void DBText::refresh() {
    setText(m_link.displayText());
}

// --- labels ----------------------------------------------------------------------

QString fieldDisplayLabel(ClientDataSet* dataSet, const QString& fieldName) {
    if (!dataSet || !dataSet->Active())
        return QString();
    // An unknown field gives an empty label, the same as a closed dataset.
    const auto f = dataSet->FindField(fieldName);
    return f ? f->DisplayLabel() : QString();
}

void bindFieldLabel(QLabel* label, ClientDataSet* dataSet, const QString& fieldName) {
    label->setText(fieldDisplayLabel(dataSet, fieldName));
    if (!dataSet)
        return;
    // The label is the connection's context, so the connection ends with the label.
    QObject::connect(dataSet, &ClientDataSet::dataReset, label, [label, dataSet, fieldName] {
        const QString text = fieldDisplayLabel(dataSet, fieldName);
        // A reset that yields no label, as when the dataset is closed, leaves the last caption
        // standing.
        if (!text.isEmpty())
            label->setText(text);
    });
}

} // namespace qel
