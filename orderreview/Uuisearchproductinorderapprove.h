#pragma once

// The order review's show search: the desk's dialog, finding places, show classes
// and shows through the review's data provider.

#include "Uuisearchproductinorderhandler.h"

namespace qel::orderreview {

using orderdesk::TSelectedProducts;

class TUIOrderApproveSearchProduct : public orderdesk::TUIOrderHandlerSearchProduct {
    Q_OBJECT
public:
    explicit TUIOrderApproveSearchProduct(QWidget* parent = nullptr);
};

} // namespace qel::orderreview
