#pragma once

// The take-tickets check cache of an order desk screen: for each show asked about,
// whether its orders may be handled and cancelled here. Entries are never
// refreshed while the screen lives.

#include <memory>
#include <QString>
#include <vector>

namespace qel::orderdesk {

struct TCanOrderHandlerRecord {
    QString ProductCode;
    bool CanHandle = false;
    bool CanCancel = false;
};

class TCanOrderHandlerList {
public:
    // The first entry of the show, or none.
    const TCanOrderHandlerRecord* Find(const QString& productCode) const {
        for (const auto& r : m_items)
            if (r->ProductCode == productCode)
                return r.get();
        return nullptr;
    }
    const TCanOrderHandlerRecord* Add(const QString& productCode, bool canHandle, bool canCancel) {
        m_items.push_back(std::make_unique<TCanOrderHandlerRecord>(
            TCanOrderHandlerRecord{productCode, canHandle, canCancel}));
        return m_items.back().get();
    }
    void ClearList() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<TCanOrderHandlerRecord>> m_items;
};

} // namespace qel::orderdesk
