#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace qel::server {

// A small deterministic generator (xorshift64*): the same seed gives the same demo
// node on every machine and library version.
class DemoRandom {
public:
    explicit DemoRandom(quint64 seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}

    quint32 next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return quint32((m_state * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // Uniform in [lo, hi], both included.
    int range(int lo, int hi) { return hi <= lo ? lo : lo + int(next() % quint32(hi - lo + 1)); }
    bool chance(int percent) { return range(1, 100) <= percent; }
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[size_t(range(0, int(items.size()) - 1))];
    }
    QString digits(int count) {
        QString out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out += QChar(u'0' + range(0, 9));
        return out;
    }

private:
    quint64 m_state;
};

// Believable Chinese customer data, shared by the demo node and the generator.
QString demoPersonName(DemoRandom& random);
QString demoCellPhone(DemoRandom& random);
QString demoTelephone(DemoRandom& random);
QString demoAddress(DemoRandom& random);
QString demoIdentityCode(DemoRandom& random, int identTypeId);

} // namespace qel::server
