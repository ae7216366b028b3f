#include "uCDSell.h"

#include "reportframe.h"
#include "uUISell.h"
#include "uUISellProp.h"

#include "adapters/changelog.h"
#include "adapters/tcasell.h"
#include "core/datetimetext.h"
#include "core/errors.h"
#include "core/rounding.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "pipe/dbpipe.h"
#include "ui/actionlist.h"
#include "ui/codetableflow.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"

#include <optional>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QTimeEdit>

namespace qel::merchstock {

namespace {

// These texts steer the branches in save() and SetDataSetReadOnly(), and they also travel to the
// server adapter as the last argument of SetSell, so a changed spelling reaches further than the
// comparisons here.
const QString kModeInsert = QStringLiteral("Insert");
const QString kModeEdit = QStringLiteral("Edit");
const QString kModeAddStock = QStringLiteral("OldInsert");
const QString kModeDelete = QStringLiteral("Del");

const char* const kHistoryTemplate = "SellReport_Up.rep";

// The stock column of an addition record is a small integer.
constexpr qint64 kMaxQuantity = 32767;

// AMOUNT is the stock held now, TOTALAMOUNT the sum of what was put in. A new item starts both at
// the same quantity and each addition raises both by the same number.
QList<FieldDef> sellFields() {
    return {
        dataField("NODECODE", FieldType::String, 2, "", true),
        dataField("SELLCODE", FieldType::String, 8, "卖品编号", true),
        dataField("SELLCLASSCODE", FieldType::String, 8, "种类编号", true),
        dataField("CNAME", FieldType::String, 20, "名称(中文)", true),
        dataField("ENAME", FieldType::String, 20, "名称(英文)"),
        dataField("AMOUNT", FieldType::Integer, 0, "库存数量", true),
        dataField("PRICE", FieldType::Float, 0, "单价(元)"),
        dataField("TOTALAMOUNT", FieldType::Integer, 0, "累计库存"),
        dataField("CREATEUSER", FieldType::String, 8),
        dataField("CREATETIME", FieldType::DateTime),
        dataField("OWNERCODE", FieldType::String, 5),
        dataField("CHANGETIME", FieldType::DateTime, 0, "近期处理时间"),
    };
}

// Two sets share this layout and differ only in the size and label of the code column: 4 for
// cdsSellClass, 8 for cdsSellClassTemp. Both are loaded from the same packet in GetSellClass().
QList<FieldDef> sellClassFields(int codeSize, const char* codeLabel) {
    QList<FieldDef> fields = {
        dataField("NODECODE", FieldType::String, 2, "", true),
        dataField("SELLCLASSCODE", FieldType::String, codeSize, codeLabel, true),
        dataField("CNAME", FieldType::String, 20, "种类名称", true),
        dataField("ENAME", FieldType::String, 20, "名称(英文)"),
        dataField("CREATEUSER", FieldType::String, 8, "创建人"),
        dataField("CREATETIME", FieldType::DateTime, 0, "创建时间"),
        dataField("DESCRIPTION", FieldType::String, 255, "描述"),
        dataField("OWNERCODE", FieldType::String, 5),
    };
    // Hides NODECODE by position, so that column has to stay first in the list above.
    fields[0].visible = false;
    return fields;
}

// Layout of the log row that accompanies a save. The user column is spelled CREATUSER here, as in
// the history query, unlike CREATEUSER in the item and class layouts.
QList<FieldDef> sellUpFields() {
    return {
        dataField("NODECODE", FieldType::String, 2),
        dataField("SELLCODE", FieldType::String, 8),
        dataField("SELLCLASSCODE", FieldType::String, 8),
        dataField("AMOUNT", FieldType::Integer),
        dataField("OWNERCODE", FieldType::String, 5),
        dataField("CREATUSER", FieldType::String, 8),
        dataField("CREATETIME", FieldType::DateTime),
        dataField("GROUPCODE", FieldType::String, 8),
        dataField("PRICE", FieldType::Float),
    };
}

// Layout of a single stock addition. In the add-stock mode this record is sent in place of the
// item's own changes.
QList<FieldDef> sellAddFields() {
    return {
        dataField("CHANGETIME", FieldType::DateTime, 0, "近期处理时间"),
        dataField("PRICE", FieldType::Float),
        dataField("SELLCODE", FieldType::String, 8, "卖品编号", true),
        dataField("SELLCLASSCODE", FieldType::String, 8, "种类编号", true),
        dataField("AMOUNT", FieldType::Integer, 0, "库存数量", true),
    };
}

// The plain columns of the history report. Their names have to match the column aliases in
// StockHistorySql(); RECEIVABLES and TOTALPRICE are missing here because the constructor adds them
// as calculated fields.
QList<FieldDef> reportFields() {
    return {
        reportField("SELLCLASSNAME", FieldType::String, 20, "卖品种类"),
        reportField("SELLNAME", FieldType::String, 20, "卖品"),
        reportField("AMOUNT", FieldType::Integer, 0, "数量"),
        reportField("unitprice", FieldType::Float, 0, "单价", false),
        reportField("USERNAME", FieldType::String, 20, "用户"),
        reportField("CREATETIME", FieldType::DateTime, 0, "创建时间", true, true),
        reportField("sellclasscode", FieldType::String, 8, "", false),
        reportField("usercode", FieldType::String, 8, "", false),
        reportField("sellcode", FieldType::String, 20, "", false),
        reportField("MONEY", FieldType::Float, 0, "金额", false),
    };
}

// The quantity or price the operator typed; nullopt (with the conversion's
// message shown) when it is not a number.
std::optional<qint64> quantityOf(const QString& text) {
    bool ok = false;
    // Surrounding blanks are dropped first. Empty text, a fraction such as 12.5 and a number too
    // large for 64 bits all fail the conversion and end in the message below.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok) {
        ShowErrorMessage(QStringLiteral("'%1' 不是有效的整数值").arg(text), texts::kErrorTitle);
        return std::nullopt;
    }
    // Both ends are allowed: 0 and 32767 pass, -1 and 32768 are refused. The limit applies to the
    // typed number itself, since that is what an addition record stores.
    if (value < 0 || value > kMaxQuantity) {
        ShowErrorMessage(QStringLiteral("%1 不是字段“数量”的有效值，允许的范围是 0 至 %2")
                             .arg(value)
                             .arg(kMaxQuantity),
                         texts::kErrorTitle);
        return std::nullopt;
    }
    return value;
}

std::optional<double> priceOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) {
        ShowErrorMessage(QStringLiteral("'%1' 不是有效的浮点数值").arg(text), texts::kErrorTitle);
        return std::nullopt;
    }
    return value;
}

} // namespace

TCDSell::TCDSell(TUISell& form)
    : QObject(&form), cdsSell(new ClientDataSet(this)), cdsSellClass(new ClientDataSet(this)),
      cdsSellClassTemp(new ClientDataSet(this)), cdsSellUp(new ClientDataSet(this)),
      cdsSellUp_Info(new ClientDataSet(this)), cdsSellAdd(new ClientDataSet(this)),
      cdsSell_Sale(new ClientDataSet(this)), cdsSell_Add(new ClientDataSet(this)),
      cdsReport(new ClientDataSet(this)), QELActionList1(new ActionList(this)),
      actAdd(QELActionList1->add(QStringLiteral("actAdd"), QStringLiteral(" 新品添加 "))),
      actModifiy(QELActionList1->add(QStringLiteral("actModifiy"), QStringLiteral(" 编辑 "))),
      actDel(QELActionList1->add(QStringLiteral("actDel"), QStringLiteral("删除"))),
      actRetrieve(QELActionList1->add(QStringLiteral("actRetrieve"), QStringLiteral(" 刷新 "))),
      actOldAdd(QELActionList1->add(QStringLiteral("actOldAdd"), QStringLiteral(" 增加库存 "))),
      actClose(QELActionList1->add(QStringLiteral("actClose"), QStringLiteral(" 关闭 "))),
      actSave(QELActionList1->add(QStringLiteral("actSave"), QStringLiteral("确定"))),
      actHistory(QELActionList1->add(QStringLiteral("actHistory"), QStringLiteral("历史记录"))),
      m_form(form) {
    setObjectName(QStringLiteral("CDSell"));
    QELActionList1->setObjectName(QStringLiteral("QELActionList1"));
    const struct {
        ClientDataSet* dataSet;
        const char* name;
        QList<FieldDef> fields;
    } dataSets[] = {
        {cdsSell, "cdsSell", sellFields()},
        {cdsSellClass, "cdsSellClass", sellClassFields(4, "种类名称")},
        {cdsSellClassTemp, "cdsSellClassTemp", sellClassFields(8, "种类编号")},
        {cdsSellUp, "cdsSellUp", sellUpFields()},
        {cdsSellUp_Info, "cdsSellUp_Info", sellUpFields()},
        {cdsSellAdd, "cdsSellAdd", sellAddFields()},
        {cdsSell_Sale, "cdsSell_Sale", {dataField("SELLSALECODE", FieldType::String, 8)}},
        {cdsSell_Add, "cdsSell_Add", {dataField("SELLCLASSCODE", FieldType::String, 8)}},
        {cdsReport, "cdsReport", reportFields()},
    };
    for (const auto& d : dataSets) {
        d.dataSet->setObjectName(QString::fromLatin1(d.name));
        d.dataSet->CreateDataSet(d.fields);
    }
    // Items and classes are open only once the server filled them.
    cdsSell->Close();
    cdsSellClass->Close();

    FieldDef receivables = reportField("RECEIVABLES", FieldType::Float, 0, "单价");
    FieldDef totalPrice = reportField("TOTALPRICE", FieldType::Float, 0, "金额");
    cdsReport->AddCalculatedField(receivables);
    cdsReport->AddCalculatedField(totalPrice);
    cdsReport->SetOnCalcFields([this](ClientDataSet& ds) { cdsReportCalcFields(ds); });
    cdsReport->AddIndex(QStringLiteral("MyIndex"),
                        QStringLiteral("UserCode;SellClassCode;SellCode;CREATETIME"));
    cdsReport->SetIndexName(QStringLiteral("MyIndex"));
    RpAlias1.setObjectName(QStringLiteral("RpAlias1"));
    RpAlias1.Add(QStringLiteral("CDSREPORT"), cdsReport);
    RpSellUpReport.setObjectName(QStringLiteral("RpSellUpReport"));
    RpSellUpReport.SetAliasList(&RpAlias1);

    actAdd->setOnExecute([this](Action&) { actAddExecute(); });
    actModifiy->setOnExecute([this](Action&) { actModifiyExecute(); });
    actDel->setOnExecute([this](Action&) { actDelExecute(); });
    actRetrieve->setOnExecute([this](Action&) { actRetrieveExecute(); });
    actOldAdd->setOnExecute([this](Action&) { actOldAddExecute(); });
    actSave->setOnExecute([this](Action&) { actSaveExecute(); });
    actHistory->setOnExecute([this](Action&) { actHistoryExecute(); });

    // A disabled action says why in its tool tip.
    const auto whyNoChange = [this]() -> QString {
        if (!cdsSell->Active())
            return texts::kListNotRead;
        if (!mayChangeItems())
            return texts::kNoRightToChange;
        return {};
    };
    actAdd->setOnUpdate([this, whyNoChange](Action& a) {
        QString whyNot = whyNoChange();
        // Scope "G" also needs a class to put the new item in.
        const bool classesThere = cdsSellClass->Active() && cdsSellClass->RecordCount() > 0;
        if (whyNot.isEmpty() && QELContext.Scope() == DataScope::Group && !classesThere)
            whyNot = QStringLiteral("没有可放新品的卖品种类");
        a.setEnabledOr(whyNot.isEmpty(), whyNot);
    });
    const auto needsItem = [this, whyNoChange](Action& a) {
        QString whyNot = whyNoChange();
        if (whyNot.isEmpty() && cdsSell->RecordCount() == 0)
            whyNot = QStringLiteral("没有选中的卖品");
        a.setEnabledOr(whyNot.isEmpty(), whyNot);
    };
    actModifiy->setOnUpdate(needsItem);
    actDel->setOnUpdate(needsItem);
    actOldAdd->setOnUpdate(needsItem);
}

TCDSell::~TCDSell() = default;

// Asks about the context's own owner code, not the OWNERCODE of the current item, so the answer is
// the same whichever record is selected.
bool TCDSell::mayChangeItems() const {
    return scopeMayChange(QELContext, QELContext.GetOwnerCode());
}

// Reads the current record of cdsSell, so the answer changes when the set is reloaded or a record
// is deleted; callers that need the code afterwards take it beforehand. Blanks are trimmed so that
// queries and lookups get the bare code.
QString TCDSell::currentCode() {
    return cdsSell->FieldByName(QStringLiteral("SELLCODE")).AsString().trimmed();
}

QString TCDSell::currentClass() {
    return cdsSell->FieldByName(QStringLiteral("SELLCLASSCODE")).AsString().trimmed();
}

// --- loading -------------------------------------------------------------------

void TCDSell::GetSell() {
    // Replaces the contents of the whole item set, so a caller that cares about the current item
    // has to locate it again. Errors pass through to the caller.
    HourglassCursor wait;
    TCASell adapter;
    cdsSell->SetData(adapter.GetSell(QELContext.AsString()));
}

// Fills both class sets from one fetched packet, so they hold the same classes. save() reads the
// class chosen in the dialog from cdsSellClassTemp, which keeps its record position apart from
// that of cdsSellClass.
void TCDSell::GetSellClass() {
    HourglassCursor wait;
    TCASell adapter;
    const DataPacket packet = adapter.GetSellClass(QELContext.AsString());
    cdsSellClass->SetData(packet);
    cdsSellClassTemp->SetData(packet);
}

void TCDSell::actRetrieveExecute() {
    // An exception while loading the items also skips the classes, which then keep their earlier
    // contents.
    runShowingErrors([&] {
        GetSell();
        GetSellClass();
    });
    // The grid keeps its class filter; only the selector goes back to the first class.
    m_form.cboSellClass->SetFirst();
}

// Does nothing until the items are loaded. An empty code builds SellClassCode='' and does not lift
// the filter.
void TCDSell::FilterByClass(const QString& sellClassCode) {
    if (!cdsSell->Active())
        return;
    // The filter is switched off while its text changes and then on again, so the new condition
    // takes effect in one step. For class 03 the text becomes SellClassCode='03'.
    cdsSell->SetFiltered(false);
    cdsSell->SetFilter(QStringLiteral("SellClassCode='%1'").arg(sqlQuote(sellClassCode.trimmed())));
    cdsSell->SetFiltered(true);
}

// --- the item flows --------------------------------------------------------------

void TCDSell::SetDataSetReadOnly(bool isNew) {
    // Works on the shared dialog pointer and on SaveMode, so a flow must set SaveMode before it
    // calls this. An addition passes true and matches neither mode test below; edit and add-stock
    // pass false and are told apart by SaveMode.
    TUISellProp* const d = UISellProp;
    if (!d)
        return;
    if (isNew) {
        d->Edit1->hide();
        d->Label1->hide();
        for (QWidget* w :
             std::initializer_list<QWidget*>{d->DBLookupComboBox1, d->QELDBEdit1, d->QELDBEdit2,
                                             d->QELDBEdit3, d->QELDBEdit4, d->QELDBEdit5})
            w->setEnabled(true);
    }
    // The item code, quantity and price boxes are locked, which fits save(): in this mode it
    // writes neither AMOUNT nor PRICE.
    if (SaveMode == kModeEdit) {
        d->Edit1->hide();
        d->Label1->hide();
        for (QWidget* w :
             std::initializer_list<QWidget*>{d->DBLookupComboBox1, d->QELDBEdit2, d->QELDBEdit3})
            w->setEnabled(true);
        for (QWidget* w :
             std::initializer_list<QWidget*>{d->QELDBEdit1, d->QELDBEdit4, d->QELDBEdit5})
            w->setEnabled(false);
    }
    // Edit1, the quantity to add, is the only input left open, and it is shown in this mode alone.
    // save() still reads the price from its locked box for the addition record.
    if (SaveMode == kModeAddStock) {
        d->Edit1->show();
        d->Label1->show();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 d->DBLookupComboBox1, d->QELDBEdit1, d->QELDBEdit2, d->QELDBEdit3, d->QELDBEdit4,
                 d->QELDBEdit5, d->QELDBEdit6})
            w->setEnabled(false);
    }
}

// Runs the shared dialog on cdsSell. The begin callback is where a flow brings the record and the
// controls into their starting state, after the caption is set. The result tells the caller
// whether the record was stored.
bool TCDSell::runDialog(const QString& caption, const std::function<void(TUISellProp&)>& begin) {
    return runPropertyDialogOf<TUISellProp>(UISellProp, *this, &m_form, *cdsSell,
                                            [&](TUISellProp& dialog) {
                                                dialog.setWindowTitle(caption);
                                                begin(dialog);
                                            });
}

void TCDSell::actAddExecute() {
    // Set before the dialog opens, because save() runs while it is open and chooses its branch by
    // this value.
    SaveMode = kModeInsert;
    runDialog(QStringLiteral("新品添加"), [&](TUISellProp& dialog) {
        SetDataSetReadOnly(true);
        cdsSell->Insert();
        // Node and owner come from the context rather than from the operator. NODECODE is needed
        // early because it forms the record key together with SELLCODE.
        cdsSell->FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
        cdsSell->FieldByName(QStringLiteral("OWNERCODE")).SetAsString(QELContext.GetOwnerCode());
        cdsSell->FieldByName(QStringLiteral("PRICE")).SetAsFloat(0);
        cdsSell->FieldByName(QStringLiteral("AMOUNT")).SetAsInteger(0);
        // Proposes the class selected on the main form, so a new item lands in the class being
        // viewed unless the operator picks another.
        dialog.DBLookupComboBox1->SetKeyValue(m_form.cboSellClass->KeyValue());
        dialog.QELDBEdit6->setReadOnly(true);
    });
    // Reloads whether or not the item was stored, since the dialog's result is not looked at here.
    // The class selector on the main form returns to its first entry as a side effect.
    actRetrieveExecute();
}

void TCDSell::actModifiyExecute() {
    SaveMode = kModeEdit;
    // The record enters edit state when the operator types.
    runDialog(QStringLiteral("编辑卖品"), [&](TUISellProp& dialog) {
        dialog.DBLookupComboBox1->SetKeyValue(currentClass());
        dialog.QELDBEdit2->setFocus();
        SetDataSetReadOnly(false);
    });
}

void TCDSell::actOldAddExecute() {
    runShowingErrors([&] {
        // Another workstation may have removed the item since the list was loaded, so the server
        // is asked before the dialog opens.
        if (!AddCondition()) {
            ShowPromptMessage(QStringLiteral("卖品不存在，请刷新"), texts::kHintTitle);
            return;
        }
        SaveMode = kModeAddStock;
        // Remembers the stock before the dialog. save() adds the typed quantity to this number and
        // not to the AMOUNT field it overwrites, so repeated saves compute AMOUNT from the same
        // base.
        StockAmount = cdsSell->FieldByName(QStringLiteral("AMOUNT")).AsInteger();
        // Kept now because GetSell() below replaces the records, and the item is found again by
        // this code.
        const QString code = currentCode();
        const bool stored = runDialog(QStringLiteral("增加库存"), [&](TUISellProp& dialog) {
            dialog.DBLookupComboBox1->SetKeyValue(currentClass());
            SetDataSetReadOnly(false);
            // The operator types only into Edit1, whose text save() reads itself, so the record is
            // put into edit state here instead of by typing.
            cdsSell->Edit();
            dialog.Edit1->setFocus();
        });
        // The stock the server holds now, sales meanwhile included, not the sum
        // computed here.
        if (stored) {
            GetSell();
            cdsSell->Locate(QStringLiteral("SELLCODE"), code);
        }
    });
}

void TCDSell::actSaveExecute() {
    if (!UISellProp)
        return;
    // Catches what save() throws while checking and filling the records. The sending step goes
    // through sendShowingErrors() and reports its outcome as a SendResult.
    try {
        save();
    } catch (const std::exception&) {
        ShowErrorMessage(texts::kSystemErrorRetry, texts::kErrorInfoTitle);
    }
}

// Works in a fixed order: check the typed numbers, write the fields for the mode, check the
// required fields, build the log row, then post and send. Each early return comes before anything
// is sent. The price is checked in every mode because the log row carries it.
void TCDSell::save() {
    TUISellProp* const dialog = UISellProp;
    if (dialog->QELDBEdit5->text().trimmed().isEmpty()) {
        ShowPromptMessage(QStringLiteral("单价不能为空"), texts::kHintTitle);
        return;
    }
    const QString code = dialog->QELDBEdit1->text().trimmed();
    const QString sellClass = dialog->DBLookupComboBox1->KeyValue().trimmed();
    // Stays 0 in edit mode, so the log row of a plain edit has amount 0. The history query leaves
    // out rows with amount 0, which keeps such edits out of the stock report.
    qint64 quantity = 0;
    const std::optional<double> price = priceOf(dialog->QELDBEdit5->text());
    if (!price)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // Opens a record that is only being browsed before the first write. A new record keeps its
    // Insert state, which ValidData() tests later to stamp the creator.
    const auto put = [this](const char* name) {
        if (cdsSell->State() == DataSetState::Browse)
            cdsSell->Edit();
        return cdsSell->FieldByName(QString::fromLatin1(name));
    };

    if (SaveMode == kModeInsert) {
        const auto typed = quantityOf(dialog->QELDBEdit4->text());
        if (!typed)
            return;
        quantity = *typed;
        // The first quantity counts both as current stock and as the total put in: typing 20
        // stores 20 in each column.
        put("AMOUNT").SetAsInteger(quantity);
        put("TOTALAMOUNT").SetAsInteger(quantity);
        put("SELLCLASSCODE").SetAsString(sellClass);
        put("PRICE").SetAsFloat(*price);
    } else if (SaveMode == kModeAddStock) {
        const auto typed = quantityOf(dialog->Edit1->text());
        if (!typed)
            return;
        quantity = *typed;
        // With 12 in stock, a total of 100 and 5 typed, AMOUNT becomes 17 and TOTALAMOUNT 105 in
        // the local record. The addition record below carries just the 5, so the sum shown here is
        // not what goes to the server.
        put("AMOUNT").SetAsInteger(StockAmount + quantity);
        put("TOTALAMOUNT").SetAsInteger(put("TOTALAMOUNT").AsInteger() + quantity);
        put("CHANGETIME").SetAsDateTime(now);
        // Emptied first so that exactly one addition goes out, even when an earlier attempt left
        // its record behind.
        emptyDataSet(*cdsSellAdd);
        cdsSellAdd->Append();
        cdsSellAdd->FieldByName(QStringLiteral("AMOUNT")).SetAsInteger(quantity);
        cdsSellAdd->FieldByName(QStringLiteral("SELLCODE")).SetAsString(currentCode());
        cdsSellAdd->FieldByName(QStringLiteral("SELLCLASSCODE")).SetAsString(currentClass());
        cdsSellAdd->FieldByName(QStringLiteral("PRICE")).SetAsFloat(*price);
        cdsSellAdd->FieldByName(QStringLiteral("CHANGETIME")).SetAsDateTime(now);
        cdsSellAdd->Post();
    } else if (SaveMode == kModeEdit) {
        // The class chosen in the list is the list's current record; with none
        // chosen the item keeps its class.
        if (dialog->DBLookupComboBox1->currentIndex() >= 0)
            put("SELLCLASSCODE")
                .SetAsString(cdsSellClassTemp->FieldByName(QStringLiteral("SELLCLASSCODE"))
                                 .AsString()
                                 .trimmed());
        // Written on each edit save, even if the operator changed nothing else, so the record
        // always enters edit state here.
        put("CHANGETIME").SetAsDateTime(now);
    }

    // Has to follow the writes above, since the required fields it checks are partly filled by
    // them.
    if (!ValidData(dialog))
        return;
    // Built before sending because send() reads cdsSellUp as it stands at that moment.
    SetSellUp(code, sellClass, quantity, *price);
    // The check for changes looks at cdsSell even in add-stock mode, where send() passes
    // cdsSellAdd instead. The writes to the item record are therefore needed in that mode too.
    postAndSendFromDialog(
        *cdsSell, QStringLiteral("NODECODE;SELLCODE"), *dialog,
        [this] { return hasChangesToSend(*cdsSell); }, [this] { return send(); });
}

// Stamps creator and times on a new record, then checks that the required fields are filled. It
// recognises a new record by its Insert state, so it must run before the record is posted.
bool TCDSell::ValidData(QObject* /*sender*/) {
    if (cdsSell->State() == DataSetState::Insert) {
        const QDateTime now = QDateTime::currentDateTime();
        cdsSell->FieldByName(QStringLiteral("createuser")).SetAsString(QELContext.UserCode);
        cdsSell->FieldByName(QStringLiteral("createtime")).SetAsDateTime(now);
        cdsSell->FieldByName(QStringLiteral("CHANGETIME")).SetAsDateTime(now);
    }
    return requiredFieldsFilled(*cdsSell);
}

void TCDSell::SetSellUp(const QString& sellCode, const QString& sellClassCode, qint64 amount,
                        double price) {
    // Emptied first so that a repeated save carries one log row and not one for each attempt.
    emptyDataSet(*cdsSellUp);
    cdsSellUp->Append();
    cdsSellUp->FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
    cdsSellUp->FieldByName(QStringLiteral("SELLCODE")).SetAsString(sellCode);
    cdsSellUp->FieldByName(QStringLiteral("SELLCLASSCODE")).SetAsString(sellClassCode);
    cdsSellUp->FieldByName(QStringLiteral("AMOUNT")).SetAsInteger(amount);
    cdsSellUp->FieldByName(QStringLiteral("OWNERCODE")).SetAsString(QELContext.GetOwnerCode());
    cdsSellUp->FieldByName(QStringLiteral("CREATUSER")).SetAsString(QELContext.UserCode);
    cdsSellUp->FieldByName(QStringLiteral("CREATETIME"))
        .SetAsDateTime(QDateTime::currentDateTime());
    cdsSellUp->FieldByName(QStringLiteral("GROUPCODE")).SetAsString(QELContext.GroupCode);
    cdsSellUp->FieldByName(QStringLiteral("PRICE")).SetAsFloat(price);
    cdsSellUp->Post();
}

// Reduces the outcome to yes or no: refused, failed and outdated all come back as false.
bool TCDSell::SetSell() {
    return send() == SendResult::Stored;
}

SendResult TCDSell::send() {
    return sendShowingErrors([this] {
        TCASell adapter;
        const QString context = QELContext.AsString();
        // An addition goes out as the complete record of cdsSellAdd; the other modes send only the
        // changes logged in cdsSell. The log row goes out whole in both cases.
        const bool stored =
            SaveMode == kModeAddStock
                ? adapter.SetSell(context, cdsSellAdd->Data(), cdsSellUp->Data(), SaveMode)
                : adapter.SetSell(context, cdsSell->Delta(), cdsSellUp->Data(), SaveMode);
        // Returns before the merge, so the local changes stay in the log as not yet stored.
        if (!stored)
            return SendResult::Refused;
        // Makes the stored changes the new baseline, so the next Delta() does not contain them
        // again. It has to come after the send, because merging empties the log that the send
        // reads.
        cdsSell->MergeChangeLog();
        cdsSellUp->MergeChangeLog();
        return SendResult::Stored;
    });
}

// --- server checks and deletion --------------------------------------------------

// The current item in `table`, within the context's node.
namespace {

QString itemCondition(const TQELContext& context, const char* table, const QString& sellCode,
                      const QString& sellClassCode) {
    // Starts at "from", so callers put their select list in front and may append further
    // conditions. All four values are passed to a single arg call, which replaces the markers in
    // one pass; a code that itself contains %3 is left as it is. The table name is inserted
    // unquoted and comes from constants.
    return QStringLiteral("from %1 where NODECODE = '%2' and Sellcode = '%3' and "
                          "SELLCLASSCODE = '%4'")
        .arg(QString::fromLatin1(table), sqlQuote(context.NodeCode), sqlQuote(sellCode),
             sqlQuote(sellClassCode));
}

} // namespace

QString ItemExistsSql(const TQELContext& context, const QString& sellCode,
                      const QString& sellClassCode) {
    return QStringLiteral("select SELLCLASSCODE ") +
           itemCondition(context, "QEL_SELL_SHOW", sellCode, sellClassCode);
}

// Only sales rows with ISPAYED = 2 count here; other rows of the same item do not make it sold for
// this check.
QString ItemSoldSql(const TQELContext& context, const QString& sellCode,
                    const QString& sellClassCode) {
    return QStringLiteral("select SELLSALECODE ") +
           itemCondition(context, "QEL_SELL_SALE_DISCOUNT_SHOW", sellCode, sellClassCode) +
           QStringLiteral(" and ISPAYED = 2");
}

// True when the server still has the current item under the same node, code and class.
bool TCDSell::AddCondition() {
    TCADBPipe pipe;
    cdsSell_Add->SetData(pipe.GetData(QELContext.AsString(),
                                      ItemExistsSql(QELContext, currentCode(), currentClass())));
    return cdsSell_Add->RecordCount() > 0;
}

// True means the item has been sold and must not be deleted, so the name reads the opposite way
// round from the answer.
bool TCDSell::DelCondition() {
    TCADBPipe pipe;
    cdsSell_Sale->SetData(pipe.GetData(QELContext.AsString(),
                                       ItemSoldSql(QELContext, currentCode(), currentClass())));
    return cdsSell_Sale->RecordCount() > 0;
}

void TCDSell::actDelExecute() {
    deleteFromList(QStringLiteral("您确定要删除这个卖品吗？"), [this] { return deleteItem(); },
                   {cdsSell});
}

// Returns true when no local deletion is left open: either it was stored, or the item was found
// sold and cdsSell was not touched. False means the record was deleted locally but the server did
// not store that.
bool TCDSell::deleteItem() {
    // Must run before the local Delete(), because it builds its query from the current record.
    if (DelCondition()) {
        ShowPromptMessage(QStringLiteral("卖品已销售，不能删除"), texts::kHintTitle);
        return true;
    }
    SaveMode = kModeDelete;
    // Only marks the deletion in the local change log; send() carries it to the server from there.
    cdsSell->Delete();
    // The item and its stock history go in one call; the server refuses an item that
    // is sold or being sold at a counter meanwhile.
    switch (send()) {
    case SendResult::Stored:
        return true;
    case SendResult::Refused:
        ShowPromptMessage(QStringLiteral("卖品已销售或正在销售，不能删除"), texts::kHintTitle);
        return false;
    case SendResult::Failed:
    case SendResult::Outdated: // the error box said why
        break;
    }
    return false;
}

// --- stock history ---------------------------------------------------------------

QString StockHistorySql(const TQELContext& context, const QString& beginText,
                        const QString& endText) {
    // Own scope narrows the rows to the user's additions and group scope to those of the user's
    // group. Any other scope adds no condition, leaving node and owner as the limits.
    QString scope;
    if (context.Scope() == DataScope::Own)
        scope = QStringLiteral(" and u.usercode = '%1'").arg(sqlQuote(context.UserCode));
    else if (context.Scope() == DataScope::Group)
        scope = QStringLiteral(" and u.GROUPCODE = '%1'").arg(sqlQuote(context.GroupCode));
    // Both ends of the period are included. The conditions on the addition rows drop classes
    // without additions despite the left join, while a row whose item is gone still appears, with
    // an empty item name. The scope text is appended after the markers are replaced, so its values
    // are not searched for markers.
    return QStringLiteral(
               "select d.sellclasscode, d.sellcode, u.usercode, c.cname as sellclassname, "
               "s.cname as SellName, d.amount, d.price as unitprice, u.cname as username, "
               "d.createtime, d.price*d.amount as MONEY "
               "from QEL_SELL_CLASS_SHOW c "
               "left join QEL_SELL_UP_SHOW d on c.sellclasscode = d.sellclasscode "
               "and c.NODECODE = d.NODECODE "
               "left join QEL_SELL_SHOW s on d.sellcode = s.sellcode "
               "and c.sellclasscode = s.sellclasscode and c.nodecode = s.nodecode "
               "left join QEL_USER u on u.usercode = d.creatuser and d.nodecode = u.nodecode "
               "where c.NODECODE = '%1' and d.ownercode = '%2' "
               "and d.createtime >= '%3' and d.createtime <= '%4' and d.amount <> 0")
               .arg(sqlQuote(context.NodeCode), sqlQuote(context.GetOwnerCode()),
                    sqlQuote(beginText), sqlQuote(endText)) +
           scope;
}

QString TCDSell::HistorySql(const QString& beginText, const QString& endText) const {
    return StockHistorySql(QELContext, beginText, endText);
}

// The total is rounded from the query's product, not computed from the rounded price. A price of
// 1.254 and a quantity of 10 give 12.54, where the rounded price 1.25 would give 12.50.
void TCDSell::cdsReportCalcFields(ClientDataSet& dataSet) {
    dataSet.FieldByName(QStringLiteral("TOTALPRICE"))
        .SetAsFloat(round2(dataSet.FieldByName(QStringLiteral("MONEY")).AsFloat()));
    dataSet.FieldByName(QStringLiteral("RECEIVABLES"))
        .SetAsFloat(round2(dataSet.FieldByName(QStringLiteral("unitprice")).AsFloat()));
}

void TCDSell::actHistoryExecute() {
    runShowingErrors([&] { showHistory(); });
}

void TCDSell::showHistory() {
    // The period as the columns hold date-times, whatever the workstation's formats.
    const QString beginText =
        dateTimeText(QDateTime(m_form.dtBeginDate->date(), m_form.dtBeginTime->time()));
    const QString endText =
        dateTimeText(QDateTime(m_form.dtEndDate->date(), m_form.dtEndTime->time()));
    {
        // The inner block ends the hourglass before a message or the report appears.
        HourglassCursor wait;
        TCADBPipe pipe;
        const DataPacket packet =
            pipe.GetData(QELContext.AsString(), HistorySql(beginText, endText));
        // The packet is fitted to the report's own field list before loading, so the names and
        // types the calculated fields and the index rely on are in place.
        cdsReport->SetData(conformPacket(packet, reportFields()));
        // Selected again after loading, so the printed order does not depend on whether the load
        // kept the index.
        cdsReport->SetIndexName(QStringLiteral("MyIndex"));
    }
    // With nothing in the period the operator is asked for other dates and no report is run.
    if (cdsReport->RecordCount() == 0) {
        ShowPromptMessage(QStringLiteral("无记录，请重新选择日期！"), texts::kHintTitle);
        return;
    }
    ReportRun run;
    run.aliases = &RpAlias1;
    run.templateName = QString::fromLatin1(kHistoryTemplate);
    run.dataset = cdsReport;
    // This is the user who prints the report, while the USERNAME column names the one who made
    // each addition. The period is passed as the same texts the query used, so heading and rows
    // agree.
    run.parameters.userPrintName = QELContext.UserName;
    run.parameters.beginSaleTime = beginText;
    run.parameters.endSaleTime = endText;
    runReport(RpSellUpReport, run);
}

} // namespace qel::merchstock
