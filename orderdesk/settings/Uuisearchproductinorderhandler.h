#pragma once

#include "Uorderhandlercommon.h"

#include <memory>
#include <QDialog>

namespace Ui {
class TUIOrderHandlerSearchProduct;
}

namespace qel {
class Action;
class ActionList;
} // namespace qel

namespace qel::orderdesk {

// The ticked shows: codes quoted and comma-separated for an SQL in-list, names each
// followed by ";".
struct TSelectedProducts {
    QString ProductCodes;
    QString ProductNames;
};

// Where the client configuration names this installation's default venue.
inline constexpr const char* kOrderDeskConfigSection = "ORDERDESK";
inline constexpr const char* kDefaultPlaceKey = "PLACECODE";

// "订单处理-演出查询": finds shows and lets the operator tick the ones to search
// orders for.
class TUIOrderHandlerSearchProduct : public QDialog {
    Q_OBJECT
public:
    explicit TUIOrderHandlerSearchProduct(QWidget* parent = nullptr);
    ~TUIOrderHandlerSearchProduct() override;

    // Fills the lists, sets the defaults and searches at once, then runs the dialog.
    // Errors of the server calls reach the caller.
    int ShowCustomModal();
    // What ShowCustomModal does before the dialog runs.
    void FormShow();
    TSelectedProducts GetSelectedProducts() const;
    ActionList& Actions() const { return *m_actions; }

private:
    void bnSearchClick();
    void SearchProducts();
    void SetAllChecked(bool checked);
    void bnResetClick();
    void ResetConditions();
    void HeaderClick(int column);
    int CheckedCount() const;

    QList<TProductClassItem> m_classes;
    QList<TPlaceItem> m_places;
    QString m_defaultPlaceCode;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    ActionList* m_actions;
    Action* act_OK;
    Action* act_Cancel;

    std::unique_ptr<Ui::TUIOrderHandlerSearchProduct> ui;
};

} // namespace qel::orderdesk
