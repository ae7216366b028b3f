#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qel {

class TQELContext;

// Which performances the search box offers: F_P_Default those of the login's
// domain that its owner organisation owns or created and that are on sale (status
// 5 or 6), F_P_Null every performance of the node.
enum class FilterProductSQL { F_P_Default, F_P_Null };

// The performance search box of the reports: a name filter, a place filter, the
// list of performances with check boxes and buttons to check all or none. The
// chosen performances' codes are kept in list order.
class TSearchProductBox : public QWidget {
    Q_OBJECT
public:
    explicit TSearchProductBox(QWidget* parent = nullptr);

    void SetQELContext(const TQELContext* context) { m_context = context; }
    const TQELContext* GetQELContext() const { return m_context; }

    FilterProductSQL FilterProduct() const { return m_filter; }
    void SetFilterProductSQL(FilterProductSQL filter) { m_filter = filter; }
    void SetShowSelectCheck(bool show);
    void SetShowSelectAllButton(bool show);
    void SetShowNotSelectAllButton(bool show);
    void SetCanSelectPlace(bool can);

    // Fetches the performances (throws qel::DatabaseError) and shows those that
    // pass the name and place filters, all unchecked.
    void ShowSearchData();
    // The codes of the checked performances, in list order, also of those the filters
    // hide now.
    QStringList SelectedProductCodes() const;
    void SelectAll(bool checked);

    QLineEdit* NameFilter() const { return m_name; }
    QComboBox* PlaceFilter() const { return m_place; }
    QTreeWidget* ProductList() const { return m_list; }

private:
    void applyFilters();
    QString productSql() const;

    const TQELContext* m_context = nullptr;
    FilterProductSQL m_filter = FilterProductSQL::F_P_Default;
    bool m_checks = true;
    QLineEdit* m_name;
    QComboBox* m_place;
    QPushButton* m_selectAll;
    QPushButton* m_selectNone;
    QTreeWidget* m_list;
};

} // namespace qel
