// The demo node "01": a city theatre with three venues, a season of shows around
// `today`, orders of every source and state, merchandise, pay modes and staff.
// Everything is derived from one fixed seed, so the node is the same on every run
// except for its dates, which follow `today`.

#include "serverdb.h"

#include "batchinsert.h"
#include "core/datetimetext.h"
#include "demorandom.h"
#include "sqlexec.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <QDateTime>
#include <QHash>
#include <tuple>

namespace qel::server {

namespace {

// Stored in the NODECODE column, and members() and collections() also paste it between quotes into
// their SQL text, so it must stay a plain code without a quote character.
const QString kNode = QStringLiteral("01");

using Row = std::vector<QVariant>;

// A NULL column value as a QVariant, so that it can stand opposite QVariant(...) in a conditional
// expression, where both branches need one type.
QVariant null() {
    return QVariant();
}
// The literals in these tables hold Chinese text in UTF-8, so they are decoded as such; fromLatin1
// in this code is kept for plain ASCII codes.
QVariant str(const char* text) {
    return QString::fromUtf8(text);
}
QVariant str(const QString& text) {
    return text;
}
// Turns an empty text into NULL. The tables use "" for "no value" (no product class, no pointed
// group, no password hash), and this keeps an empty string out of the column.
QVariant orNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Rounds an amount to two decimals. nearbyint follows the current rounding mode, by default half
// to even: 0.125 becomes 12.5, then 12, and the result is 0.12, not 0.13.
double round2(double value) {
    return std::nearbyint(value * 100.0) / 100.0;
}

// ---------------------------------------------------------------- reference data

struct GroupInfo {
    const char* code;
    const char* name;
    const char* owner;
};

const std::vector<GroupInfo> kGroups = {
    {"01001", "剧院票务中心", "01001"}, {"01002", "大剧院售票处", "01001"},
    {"01003", "呼叫中心", "01001"},     {"01004", "网上售票", "01001"},
    {"02001", "东城票务代理", "02001"}, {"02002", "东城票务西单分店", "02001"},
    {"03001", "星海演出公司", "03001"},
};

// An operator and the group it belongs to. The codes in kCallCentre and kHandlers, and the "web"
// creator of online orders, repeat user and group pairs of this table, so a renamed user must be
// changed there as well.
struct UserInfo {
    const char* code;
    const char* name;
    const char* group;
    const char* scope;
    const char* valid;
};

const std::vector<UserInfo> kUsers = {
    {"demo", "演示操作员", "01001", "A", "Y"}, {"zhangwei", "张伟", "01002", "C", "Y"},
    {"zhouxin", "周鑫", "01002", "C", "N"},    {"lina", "李娜", "01003", "G", "Y"},
    {"wangfang", "王芳", "01003", "N", "Y"},   {"web", "网上售票", "01004", "N", "N"},
    {"liuyang", "刘洋", "02001", "G", "Y"},    {"chenjing", "陈静", "02002", "N", "Y"},
    {"zhaolei", "赵磊", "03001", "C", "Y"},
};

// One permission value. subjectType tells how to read subject: with "G" it is a group code, with
// "U" a user code.
struct PrivilegeInfo {
    const char* subjectType;
    const char* subject;
    const char* module;
    const char* code;
    const char* value;
};

const std::vector<PrivilegeInfo> kPrivileges = {
    // Head office: everything.
    {"G", "01001", "2", "VIEWORDERS2", "Y"},
    {"G", "01001", "2", "VIEWORDERS3", "Y"},
    {"G", "01001", "2", "SEARCHOTHERGROUPS", "1"},
    {"G", "01001", "2", "SEARCHAPPROVE", "Y"},
    {"G", "01001", "2", "TOEXCEL", "Y"},
    {"G", "01001", "3", "PAYMODE_G", "Y"},
    {"G", "01001", "3", "PAYMODE_K", "Y"},
    {"G", "01001", "3", "UPDATEORDERCLIENT", "Y"},
    // Box office: the whole organisation, no sale on account.
    {"G", "01002", "2", "VIEWORDERS2", "Y"},
    {"G", "01002", "2", "VIEWORDERS3", "Y"},
    {"G", "01002", "2", "SEARCHOTHERGROUPS", "-1"},
    {"G", "01002", "2", "SEARCHAPPROVE", "Y"},
    {"G", "01002", "2", "TOEXCEL", "Y"},
    {"G", "01002", "3", "PAYMODE_K", "Y"},
    {"G", "01002", "3", "UPDATEORDERCLIENT", "Y"},
    // Call centre: its own group, call-centre orders only.
    {"G", "01003", "2", "VIEWORDERS2", "Y"},
    {"G", "01003", "2", "VIEWORDERS3", "N"},
    {"G", "01003", "2", "SEARCHOTHERGROUPS", "0"},
    {"G", "01003", "3", "PAYMODE_K", "Y"},
    {"U", "wangfang", "2", "MUSTNAME", "Y"},
    {"U", "wangfang", "2", "MUSTPHONE", "Y"},
    // Agency: its own organisation.
    {"G", "02001", "2", "VIEWORDERS2", "Y"},
    {"G", "02001", "2", "VIEWORDERS3", "Y"},
    {"G", "02001", "2", "SEARCHOTHERGROUPS", "-1"},
    {"G", "02001", "2", "TOEXCEL", "Y"},
    {"G", "02001", "3", "PAYMODE_G", "Y"},
    {"U", "liuyang", "2", "MUSTID", "Y"},
    {"G", "02002", "2", "VIEWORDERS2", "Y"},
    {"G", "02002", "2", "SEARCHOTHERGROUPS", "0"},
    {"U", "chenjing", "2", "VIEWORDERS2", "N"},
    {"U", "chenjing", "2", "VIEWORDERS3", "N"},
    {"G", "03001", "2", "VIEWORDERS2", "Y"},
    {"G", "03001", "2", "VIEWORDERS3", "Y"},
    {"G", "03001", "2", "SEARCHOTHERGROUPS", "0"},
};

// A venue. ShowInfo::place and layoutOf() refer to venues by their position in kPlaces, so a new
// one belongs at the end; inserting one earlier would move shows into another hall.
struct PlaceInfo {
    const char* code;
    const char* name;
    const char* ename;
    const char* city;
    const char* address;
};

const std::vector<PlaceInfo> kPlaces = {
    {"P0001", "大剧院", "Grand Theatre", "110000", "北京市西城区西长安街2号"},
    {"P0002", "音乐厅", "Concert Hall", "110000", "北京市西城区北新华街1号"},
    {"P0003", "小剧场", "Studio Theatre", "110000", "北京市东城区东四北大街45号"},
    // A venue of another city, without shows: a city narrows the venues.
    {"P0004", "上海大剧院", "Shanghai Grand Theatre", "310000", "上海市黄浦区人民大道300号"},
};

// Where the seats of a section sit, as in a real hall: the rows are arcs about a
// centre `radius` behind the stage front, so that every seat faces the stage; the
// first row is `firstRow` from the stage front, the others `rowPitch` apart (a
// balcony starts behind the stalls); along a row the seats are kSeatPitch apart,
// with an aisle after each seat number of `aisles`.
struct SectionLayout {
    const char* name;
    int floor;
    const char* floorName;
    int rows;
    int seatsPerRow;
    // A row's level is firstLevel + (row - 1) / 2, capped at 5. The balcony starts at 4: rows 1
    // and 2 are level 4, rows 3 and 4 level 5, and row 5 would be 6 but stays at 5.
    int firstLevel; // price level of the front rows, two rows per level after that
    int radius;
    int firstRow;
    int rowPitch;
    // The aisle comes after the seat number given: with 4 in the list, seat 5 is the first one
    // moved aside and seat 4 keeps its place.
    std::vector<int> aisles;
    // Seats of a special kind (KIND): row, seat number, kind.
    std::vector<std::tuple<int, int, const char*>> kinds = {};
};

// Both distances are in the same map units as radius, firstRow and rowPitch. An aisle adds kAisle
// on top of the normal pitch, so the two seats beside it are 60 apart.
constexpr double kSeatPitch = 24;
constexpr double kAisle = 36;

// Gives the sections of the venue at this position in kPlaces. Any number other than 0 and 1 gets
// the studio, so a new venue with shows needs a case of its own.
std::vector<SectionLayout> layoutOf(int place) {
    switch (place) {
    case 0: // stalls and a balcony behind them
        return {{"池座",
                 1,
                 "一层",
                 10,
                 20,
                 1,
                 1400,
                 60,
                 30,
                 {4, 16},
                 {{10, 1, "W"}, {10, 2, "E"}, {10, 19, "E"}, {10, 20, "W"}}},
                {"楼座", 2, "二层", 5, 20, 4, 1400, 470, 34, {5, 15}, {{1, 1, "O"}, {1, 20, "O"}}}};
    case 1: // a concert hall: gently curved stalls, a gallery behind
        return {{"一层", 1, "一层", 8, 18, 1, 2400, 50, 30, {3, 15}, {{8, 1, "W"}, {8, 18, "W"}}},
                {"二层", 2, "二层", 4, 16, 4, 2400, 390, 32, {4, 12}, {{1, 1, "O"}, {1, 16, "O"}}}};
    // With a radius of 6000 and a row only 348 wide, the arc hardly bends. The first level is 2,
    // so this hall has no level 1 seats, and addPrices() reports 0 seats for that level.
    default: // a studio: nearly straight rows, one aisle
        return {{"池座", 1, "一层", 8, 14, 2, 6000, 40, 30, {7}, {{8, 1, "W"}, {8, 14, "W"}}}};
    }
}

// The map position of seat `n` of row `r` (both from 1) and its kind.
struct SeatPlace {
    int x;
    int y;
    QString kind;
};
// Measures the seat's distance along its row from the row's middle, turns that into an angle and
// places it on the arc. Row 1, seat 1 of the main stalls: the row is 19 * 24 + 2 * 36 = 528 wide,
// so the seat is at -264 on a radius of 1460. That gives x 737 and y 136, while the middle of the
// row lies near x 1000 and y 160.
SeatPlace placeOf(const SectionLayout& l, int r, int n) {
    // Counts the aisles passed on the way to a seat. The comparison is strict because an aisle
    // lies behind its seat; asked for the last seat, it gives the aisles that count towards the
    // row's width.
    const auto aislesBefore = [&](int seat) {
        return int(
            std::count_if(l.aisles.begin(), l.aisles.end(), [&](int a) { return a < seat; }));
    };
    const double width = (l.seatsPerRow - 1) * kSeatPitch + aislesBefore(l.seatsPerRow) * kAisle;
    const double along = (n - 1) * kSeatPitch + aislesBefore(n) * kAisle - width / 2;
    const double radius = l.radius + l.firstRow + (r - 1) * l.rowPitch;
    const double angle = along / radius;
    // The stage front lies at y = 100 with its middle at x = 1000. Subtracting l.radius moves the
    // origin from the centre of the arcs to the stage front, so y grows towards the back of the
    // hall.
    SeatPlace place{int(std::lround(1000 + radius * std::sin(angle))),
                    int(std::lround(100 + radius * std::cos(angle) - l.radius)),
                    QStringLiteral("N")};
    // Seats not in the list keep kind "N". The list is matched by row and seat number, so after a
    // change to rows or seatsPerRow an entry beyond the new size would silently match nothing.
    for (const auto& [row, seat, kind] : l.kinds)
        if (row == r && seat == n)
            place.kind = QString::fromLatin1(kind);
    return place;
}

// A show as planned. Its position in kShows matters: the orders go to the first kShowsWithOrders
// entries, and addSaleClasses(), recentlyCollected() and the held-back seats in orders() pick
// shows by index.
struct ShowInfo {
    const char* code;
    const char* name;
    const char* ename;
    const char* productClass;
    int place;
    int day; // relative to today
    int hour;
    int minute;
    int status;
    const char* ownerGroup;
    const char* createGroup;
    const char* regie;
    const char* pointed;
    // A show that is no rental must have exactly these five prices, since addPrices() and
    // addSaleClasses() read all of them by index; the price of level n is at n - 1. A rental
    // leaves the list empty.
    std::vector<double> prices; // levels 1..5
    // A rental gets a product row with its fee, but no seating plan, prices or sale classes.
    bool rental = false;
    double rentFee = 0;
};

// clang-format off
const std::vector<ShowInfo> kShows = {
    {"PD000001", "话剧《雷雨》", "Thunderstorm", "01", 0, -20, 19, 30, 6, "01001", "01001", "N", "", {580, 380, 280, 180, 80}},
    {"PD000002", "话剧《茶馆》", "Teahouse", "01", 0, -6, 19, 30, 6, "01001", "01001", "N", "", {580, 380, 280, 180, 80}},
    {"PD000003", "贝多芬交响曲之夜", "Beethoven Night", "02", 1, -2, 19, 30, 6, "01001", "01001", "N", "", {480, 380, 280, 180, 80}},
    {"PD000004", "舞剧《丝路花雨》", "Flower Rain on the Silk Road", "03", 0, 0, 19, 30, 5, "01001", "01001", "N", "01003", {580, 380, 280, 180, 80}},
    {"PD000005", "儿童剧《马兰花》", "The Magic Orchid", "04", 2, 1, 10, 30, 5, "01001", "01001", "N", "", {280, 180, 120, 80, 50}},
    {"PD000006", "新年音乐会", "New Year Concert", "02", 1, 3, 19, 30, 5, "01001", "01001", "N", "", {880, 680, 480, 280, 180}},
    {"PD000007", "芭蕾舞剧《天鹅湖》", "Swan Lake", "03", 0, 6, 19, 30, 5, "01001", "01001", "N", "", {680, 480, 380, 280, 100}},
    {"PD000008", "话剧《暗恋桃花源》", "Secret Love in Peach Blossom Land", "01", 2, 10, 19, 30, 5, "01001", "01002", "Y", "", {380, 280, 180, 120, 80}},
    {"PD000009", "儿童剧《小红帽》", "Little Red Riding Hood", "04", 2, 14, 15, 0, 5, "02001", "02001", "N", "", {180, 120, 100, 80, 50}},
    {"PD000010", "肖邦钢琴独奏会", "Chopin Recital", "02", 1, 21, 19, 30, 3, "01001", "01001", "N", "", {580, 380, 280, 180, 80}},
    {"PD000011", "昆曲《牡丹亭》", "The Peony Pavilion", "05", 0, 30, 19, 30, 9, "01001", "01001", "N", "", {480, 380, 280, 180, 80}},
    {"PD000012", "企业年会场地租赁", "Venue Rental: Annual Gala", "", 1, 8, 14, 0, 5, "01001", "01001", "N", "", {}, true, 50000},
};
// clang-format on

// Shows that take orders: on sale or played, with seats.
constexpr int kShowsWithOrders = 9;

// How a sale class changes the price. A new rule needs a branch in addSaleClasses(), which writes
// the offer, and in priceOrder(), which works out an order; priceOrder() would otherwise charge it
// at full price.
enum class SaleRule { FullPrice, BuyTwoGetOne, Student, CouplePackage };

struct SaleClassInfo {
    const char* code;
    const char* name;
    SaleRule rule;
};

// drawSaleAndSeats() sets the same codes as literals beside each rule, so code and rule must stay
// paired in both places.
const std::vector<SaleClassInfo> kSaleClasses = {
    {"01", "正价", SaleRule::FullPrice},
    {"02", "套票 买二赠一", SaleRule::BuyTwoGetOne},
    {"03", "学生票 八折", SaleRule::Student},
    {"04", "情侣套票 两张", SaleRule::CouplePackage}, // only the New Year concert
};

// ---------------------------------------------------------------- the builder

struct Seat {
    // Taken from a counter that runs on across the shows, so a seat code is unique within the node
    // and not merely within its show.
    int code;
    QString section;
    int floor;
    int row;
    int seatNo;
    QString level;
    SeatPlace place;
    // Empty while the seat is free, the order code once an order holds it, and "-" after a
    // cancelled order used it. takeSeats() offers only seats where this is empty.
    QString order;
    // Set by holdSeats() and written by flushSeats() only for a seat with a real order: "B" held,
    // "G" the free one of three, "S" sold.
    QString status = QStringLiteral("F");
};

struct Show {
    // Points into kShows, which is constant and lives as long as the program, so the pointer stays
    // valid when the Show is moved into m_shows.
    const ShowInfo* info;
    QDateTime happen;
    std::vector<QString> sections;
    // Holds indexes into seats rather than pointers, because seats still grows and may reallocate
    // while the plan is built. The outer position is the same as in sections.
    std::vector<std::vector<std::vector<int>>> rows; // section -> row -> seat indexes
    std::vector<Seat> seats;
};

// Draws the node in memory and writes it table by table. The seats stay in m_shows from shows()
// until flushSeats(), since the orders change their state in between; most other rows are handed
// to an inserter as soon as they are made.
class DemoBuilder {
public:
    // The seed is fixed, and nearly every random value comes from this one source in call order.
    // An extra draw anywhere, or one left out, changes all values drawn from it afterwards.
    DemoBuilder(QSqlDatabase& db, Dialect dialect, const QDate& today)
        : m_db(db), m_dialect(dialect), m_today(today), m_random(20261218) {}

    // The order is binding. orders() needs the seats from shows(); members() selects from the
    // order and client tables; collections() joins the seat table, so flushSeats() must come
    // first. references(), orders() and merchandise() share the random source, so changing their
    // order would also change the data drawn.
    void build() {
        organisation();
        references();
        shows();
        orders();
        members();
        flushSeats();
        collections();
        payment();
        merchandise();
    }

private:
    QDateTime at(int day, int hour, int minute, int second = 0) const {
        // UTC: no daylight-saving gap can swallow a demo time; only the text is stored.
        return QDateTime(m_today.addDays(day), QTime(hour, minute, second), Qt::UTC);
    }
    QString when(int day, int hour, int minute, int second = 0) const {
        return dateTimeText(at(day, hour, minute, second));
    }
    // BatchInserter can be neither copied nor moved; returning it as a temporary works because
    // C++17 constructs it directly in the caller's variable. Its destructor flushes, so the rows
    // are in the table once the variable's scope ends, which is what the bare blocks below are
    // for.
    BatchInserter table(const char* name, const QStringList& columns) {
        return BatchInserter(m_db, m_dialect, QString::fromLatin1(name), columns);
    }

    void organisation() {
        {
            auto groups = table("QEL_GROUP", {"NODECODE", "GROUPCODE", "CNAME", "OWNERCODE",
                                              "OWNERGROUP", "DOMAINCODE"});
            for (const GroupInfo& g : kGroups)
                groups.add(
                    {kNode, str(g.code), str(g.name), str(g.owner), str(g.owner), str("01")});
        }
        // Demo users log in without a password unless QEL_DEMO_PASSWORD gives one.
        const QString password = qEnvironmentVariable("QEL_DEMO_PASSWORD");
        // Computed once and stored for every demo user, so they all share one password. Without a
        // password the text stays empty and orNull() stores NULL.
        const QString hash = password.isEmpty() ? QString() : hashPassword(password);
        {
            auto users = table("QEL_USER", {"NODECODE", "GROUPCODE", "USERCODE", "CNAME",
                                            "USERSCOPE", "PASSWORDHASH", "ISVALID", "CREATETIME"});
            for (const UserInfo& u : kUsers)
                users.add({kNode, str(u.group), str(u.code), str(u.name), str(u.scope),
                           orNull(hash), str(u.valid), when(-400, 9, 0)});
        }
        {
            auto privileges = table("QEL_PRIVILEGE", {"NODECODE", "SUBJECTTYPE", "SUBJECTCODE",
                                                      "MODULECODE", "PRIVCODE", "PRIVVALUE"});
            for (const PrivilegeInfo& p : kPrivileges)
                privileges.add({kNode, str(p.subjectType), str(p.subject), str(p.module),
                                str(p.code), str(p.value)});
        }
        {
            auto props = table("QEL_OBJECT_PROPERTY_SHOW",
                               {"NODECODE", "OBJECTTYPE", "OBJECTCODE", "OBJECTPROPERTY"});
            props.add({kNode, str("G"), str("01002"), str("1")});
            props.add({kNode, str("G"), str("01003"), str("0")});
        }
        {
            // This table has no NODECODE column, so its rows are not tied to the demo node; the
            // same holds for the tax rates, client channels, channel companies, their contacts,
            // salesmen and pay modes.
            auto sysinfo = table("QEL_SYSINFO_SHOW", {"CUSTOMMODULE", "ISVALID", "DESCRIPTION"});
            sysinfo.add({str("ORDER_VALID_DAY"), str("Y"), str("订单有效期检查")});
            sysinfo.add({str("CONNECTKPXBYDB"), str("N"), str("通过数据库连接开票系统")});
            sysinfo.add({str("POSTMEMBERPURCHAINFO"), str("Y"), str("向会员系统提交购买记录")});
        }
        auto tax = table("QEL_TAX_RATE", {"TAX_RATE", "DESCRIPTION"});
        tax.add({5.0, str("营业税")});
    }

    // Mostly fixed rows, but the phone numbers of the channel contacts and salesmen come from
    // m_random. A person added here shifts the draws, and with them every order drawn from that
    // source later.
    void references() {
        {
            auto idents = table("QEL_MEMBER_IDENTTYPE",
                                {"NODECODE", "IDENTTYPEID", "IDENTTYPENAME", "CERTIFICATETYPE"});
            // The ids 1 to 3 are the ones addClientRow() draws and hands to demoIdentityCode(); a
            // new type would not appear on an order until that range is widened.
            idents.add({kNode, 1, str("身份证"), str("01")});
            idents.add({kNode, 2, str("护照"), str("02")});
            idents.add({kNode, 3, str("军官证"), str("03")});
        }
        {
            auto types = table("QEL_MEMBER_CUSTOMERTYPE",
                               {"NODECODE", "CUSTOMERTYPEID", "CUSTOMERTYPENAME"});
            types.add({kNode, 1, str("会员")});
            types.add({kNode, 2, str("渠道商")});
            types.add({kNode, 3, str("散客")});
        }
        {
            auto cities = table("QEL_PLACE_CITY", {"NODECODE", "CITYCODE", "CNAME"});
            cities.add({kNode, str("110000"), str("北京")});
            cities.add({kNode, str("310000"), str("上海")});
            cities.add({kNode, str("440100"), str("广州")});
        }
        {
            auto places = table("QEL_PLACE", {"NODECODE", "PLACECODE", "CNAME", "ENAME", "CITYCODE",
                                              "ADDRESS", "ISVALID"});
            for (const PlaceInfo& p : kPlaces)
                places.add({kNode, str(p.code), str(p.name), str(p.ename), str(p.city),
                            str(p.address), str("Y")});
        }
        {
            auto classes =
                table("QEL_PRODUCTCLASS", {"NODECODE", "PRODUCTCLASSCODE", "CNAME", "ENAME"});
            classes.add({kNode, str("01"), str("话剧"), str("Drama")});
            classes.add({kNode, str("02"), str("音乐会"), str("Concert")});
            classes.add({kNode, str("03"), str("舞剧"), str("Dance")});
            classes.add({kNode, str("04"), str("儿童剧"), str("Children")});
            classes.add({kNode, str("05"), str("戏曲"), str("Opera")});
        }
        {
            auto channels = table("QEL_CLIENT_CHANNEL", {"CHANNEL_CODE", "CHANNEL_NAME"});
            channels.add({str("01"), str("旅行社")});
            channels.add({str("02"), str("企业团购")});
            channels.add({str("03"), str("票务网站")});
        }
        {
            auto companies =
                table("QEL_CLIENT_CHANNEL_COM",
                      {"CHANNEL_COM_CODE", "CHANNEL_COM_NAME", "CHANNEL_CODE", "OWNERGROUP"});
            // m_companies is also what addClientRow() picks from, so the company code on an order
            // has its row here.
            for (const Company& c : m_companies)
                companies.add({c.code, c.name, c.channel, c.owner});
        }
        {
            auto men = table("QEL_CLIENT_CHANNEL_MAN", {"ID", "NAME", "CHANNEL_COM_CODE", "TEL"});
            for (const ChannelMan& m : m_channelMen)
                men.add({m.id, m.name, m.company, demoCellPhone(m_random)});
        }
        auto salesmen = table("QEL_CLIENT_SALESMAN", {"ID", "NAME", "OWNERGROUP", "TEL"});
        // addClientRow() draws a salesman id from 1 to 3, which leaves out number 4, the one
        // belonging to group 02001.
        salesmen.add({1, str("周杰"), str("01001"), demoCellPhone(m_random)});
        salesmen.add({2, str("吴敏"), str("01001"), demoCellPhone(m_random)});
        salesmen.add({3, str("郑强"), str("01001"), demoCellPhone(m_random)});
        salesmen.add({4, str("孙丽"), str("02001"), demoCellPhone(m_random)});
    }

    // The tables a show writes to.
    struct ShowTables {
        // The members are filled by position from the braced list in shows(), so this order and
        // the order of the table() calls there must change together.
        BatchInserter products;
        BatchInserter sections;
        BatchInserter floors;
        BatchInserter rows;
        BatchInserter prices;
        BatchInserter saleClasses;
        BatchInserter levels;
    };

    // Keeps seven inserters open at once, so that one pass over a show can feed all of its tables.
    // They use the default waiting mode from table(), and what they still hold is written when t
    // is destroyed at the end.
    void shows() {
        ShowTables t{
            table("QEL_PRODUCT", {"NODECODE",
                                  "PRODUCTCODE",
                                  "CNAME",
                                  "ENAME",
                                  "HAPPENTIME",
                                  "PLACECODE",
                                  "PRODUCTCLASSCODE",
                                  "MAPCODE",
                                  "DOMAINCODE",
                                  "STATUS",
                                  "PRODUCTOWNERGROUP",
                                  "PLACEGROUP",
                                  "POINTEDENTREPRENEUR",
                                  "ISREGIE",
                                  "USERREGTYPE",
                                  "PRODUCTTYPE",
                                  "PRODUCTRENTFEE",
                                  "PRODUCTINTRO",
                                  "CREATEGROUP",
                                  "CREATEUSER",
                                  "CREATETIME"}),
            table("QEL_SECTION_SHOW", {"NODECODE", "PRODUCTCODE", "SECTIONCODE", "CNAME", "ENAME"}),
            table("QEL_FLOOR_SHOW", {"NODECODE", "SECTIONCODE", "FLOORNO", "NAME"}),
            table("QEL_ROW_SHOW", {"NODECODE", "SECTIONCODE", "FLOORNO", "ROWNO", "NAME"}),
            table("QEL_PRICE_SHOW",
                  {"NODECODE", "PRODUCTCODE", "PRICELEVEL", "PRICE", "PRICEMARK", "TOTALSEATS"}),
            table("QEL_SALECLASS", {"NODECODE", "PRODUCTCODE", "SALECLASSCODE", "CNAME",
                                    "TICKETNUM", "DISCOUNT", "ISSUITE", "ISVALID"}),
            table("QEL_SALECLASSLEVEL", {"NODECODE", "PRODUCTCODE", "SALECLASSCODE", "PRICELEVEL",
                                         "TOTALPRICES", "DISCOUNT", "GIFTNUM"})};
        // Raised before each use and never reset between shows: the first seat is 100001, and the
        // 2460 seats of the eleven shows with a plan end at 102460.
        int seatCode = 100000;
        for (size_t i = 0; i < kShows.size(); ++i) {
            const ShowInfo& info = kShows[i];
            Show show{&info, at(info.day, info.hour, info.minute), {}, {}, {}};
            addShowRow(t, i, show);
            // A rental has an empty price list, so calling addPrices() for it would read past the
            // end.
            if (!info.rental) {
                const std::map<QString, int> seatsPerLevel = addSeatingPlan(t, i, show, seatCode);
                addPrices(t, info, seatsPerLevel);
                addSaleClasses(t, i, info);
            }
            // Rentals are kept as well, so that m_shows and kShows have the same indexes. The
            // orders rely on that when they turn an order number into a show.
            m_shows.push_back(std::move(show));
        }
    }

    // Writes the product row. The map code follows the venue, not the show: place 0 gives M0001,
    // so shows in one hall share it. A rental has no map but a rent fee and product type 2. The
    // creation time is 60 days before the show, whatever its date.
    void addShowRow(ShowTables& t, size_t i, const Show& show) {
        const ShowInfo& info = *show.info;
        const PlaceInfo& place = kPlaces[size_t(info.place)];
        t.products.add({kNode,
                        QString::fromLatin1(info.code),
                        str(info.name),
                        str(info.ename),
                        dateTimeText(show.happen),
                        str(place.code),
                        orNull(str(info.productClass).toString()),
                        info.rental ? null()
                                    : QVariant(QStringLiteral("M%1").arg(info.place + 1, 4, 10,
                                                                         QLatin1Char('0'))),
                        str("01"),
                        info.status,
                        str(info.ownerGroup),
                        str("01001"),
                        orNull(QString::fromLatin1(info.pointed)),
                        str(info.regie),
                        str(i % 3 == 0 ? "1" : "0"),
                        str(info.rental ? "2" : "1"),
                        info.rental ? QVariant(info.rentFee) : null(),
                        str(QStringLiteral("%1，%2上演。")
                                .arg(QString::fromUtf8(info.name), QString::fromUtf8(place.name))),
                        str(info.createGroup),
                        str("demo"),
                        when(info.day - 60, 10, 0)});
    }

    // Sections, floors, rows and seats of show `i`; the seats per price level.
    std::map<QString, int> addSeatingPlan(ShowTables& t, size_t i, Show& show, int& seatCode) {
        // Builds the plan in memory and writes its sections, floors and rows in the same pass. The
        // seats themselves are not written here, because the orders have yet to set their state.
        const QString code = QString::fromLatin1(show.info->code);
        std::map<QString, int> seatsPerLevel;
        const std::vector<SectionLayout> layout = layoutOf(show.info->place);
        for (size_t s = 0; s < layout.size(); ++s) {
            const SectionLayout& l = layout[s];
            // Show and section number together, so the second section of the fourth show is
            // S00402. The floor and row tables carry no product code, so the section code alone
            // must keep two shows in the same hall apart.
            const QString section = QStringLiteral("S%1%2")
                                        .arg(i + 1, 3, 10, QLatin1Char('0'))
                                        .arg(s + 1, 2, 10, QLatin1Char('0'));
            show.sections.push_back(section);
            // Adds the row list of this section at the same position as its code in show.sections;
            // rows.back() below is this entry.
            show.rows.emplace_back();
            t.sections.add({kNode, code, section, str(l.name), null()});
            t.floors.add({kNode, section, l.floor, str(l.floorName)});
            for (int r = 1; r <= l.rows; ++r) {
                t.rows.add({kNode, section, l.floor, r, QStringLiteral("%1排").arg(r)});
                // Two rows share a level: in stalls that start at 1, rows 1 and 2 are level 1 and
                // rows 9 and 10 level 5. The cap keeps the level within the five prices.
                const QString level = QString::number(std::min(5, l.firstLevel + (r - 1) / 2));
                std::vector<int> rowSeats;
                for (int n = 1; n <= l.seatsPerRow; ++n) {
                    // The size before the push is the index the new seat is about to get, so this
                    // line must stay ahead of the push_back.
                    rowSeats.push_back(int(show.seats.size()));
                    show.seats.push_back(
                        {++seatCode, section, l.floor, r, n, level, placeOf(l, r, n), {}});
                    ++seatsPerLevel[level];
                }
                show.rows.back().push_back(std::move(rowSeats));
            }
        }
        return seatsPerLevel;
    }

    void addPrices(ShowTables& t, const ShowInfo& info,
                   const std::map<QString, int>& seatsPerLevel) {
        // Writes a row for all five levels, also for one the hall does not have. The studio begins
        // at level 2, so its level 1 row has a price and 0 seats.
        for (int level = 1; level <= 5; ++level) {
            const QString l = QString::number(level);
            const auto seats = seatsPerLevel.find(l);
            t.prices.add({kNode, QString::fromLatin1(info.code), l, info.prices[size_t(level - 1)],
                          QStringLiteral("%1元").arg(info.prices[size_t(level - 1)]),
                          seats == seatsPerLevel.end() ? 0 : seats->second});
        }
    }

    // Writes what is on offer per sale class and level. A student ticket carries a percentage, buy
    // two get one a gift count of 1 beside two paid tickets, and the couple package a total price
    // for both seats. Columns that do not apply to the rule are NULL.
    void addSaleClasses(ShowTables& t, size_t i, const ShowInfo& info) {
        const QString code = QString::fromLatin1(info.code);
        for (const SaleClassInfo& sc : kSaleClasses) {
            // The index counts from 0, so 5 is PD000006, the New Year concert. drawSaleAndSeats()
            // tests the same index before it draws a package.
            if (sc.rule == SaleRule::CouplePackage && i != 5)
                continue;
            const bool suite =
                sc.rule == SaleRule::BuyTwoGetOne || sc.rule == SaleRule::CouplePackage;
            const int ticketNum = suite ? 2 : 1;
            // A percentage of the full price still to be paid: 80 means one fifth off. The suites
            // leave it NULL in their class row, as their price follows from the number of tickets.
            const QVariant discount =
                sc.rule == SaleRule::Student ? QVariant(80.0) : QVariant(100.0);
            t.saleClasses.add({kNode, code, str(sc.code), str(sc.name), ticketNum,
                               suite ? null() : discount, str(suite ? "Y" : "N"), str("Y")});
            for (int level = 1; level <= 5; ++level) {
                const QString l = QString::number(level);
                switch (sc.rule) {
                case SaleRule::FullPrice:
                case SaleRule::Student:
                    t.levels.add({kNode, code, str(sc.code), l, null(), discount, null()});
                    break;
                case SaleRule::BuyTwoGetOne:
                    t.levels.add({kNode, code, str(sc.code), l, null(), null(), 1});
                    break;
                // Two seats for one and a half times the price: at level 1 of the New Year
                // concert, 880 * 1.5 = 1320 for the pair. priceOrder() uses the same factor, so
                // both must change together.
                case SaleRule::CouplePackage:
                    t.levels.add({kNode, code, str(sc.code), l,
                                  round2(info.prices[size_t(level - 1)] * 1.5), null(), null()});
                    break;
                }
            }
        }
    }

    // Finds `count` free neighbouring seats in one row of one section.
    std::vector<int> takeSeats(Show& show, size_t section, int count) {
        auto& rows = show.rows[section];
        // Starts at a random row and wraps round, so that orders spread over the section. There is
        // one draw per call, whether or not seats are found.
        const int start = m_random.range(0, int(rows.size()) - 1);
        for (size_t k = 0; k < rows.size(); ++k) {
            const auto& row = rows[(size_t(start) + k) % rows.size()];
            // Counts free seats in a line and falls back to 0 at a taken one. For three seats with
            // seats 1 and 2 taken, the run reaches 3 at seat 5 and seats 3 to 5 are returned.
            // Neighbours go by seat number, so an aisle may lie between them.
            int run = 0;
            for (size_t n = 0; n < row.size(); ++n) {
                run = show.seats[size_t(row[n])].order.isEmpty() ? run + 1 : 0;
                if (run == count)
                    return std::vector<int>(row.begin() + long(n) - count + 1,
                                            row.begin() + long(n) + 1);
            }
        }
        // No row has enough free neighbours. The result is empty rather than short, and the caller
        // drops the order.
        return {};
    }

    // Seats over two neighbouring rows across a change of price level.
    std::vector<int> takeSeatsOverTwoLevels(Show& show, size_t section, int count) {
        auto& rows = show.rows[section];
        // Levels change after every second row, so the pairs to look at are rows 2 and 3, then 4
        // and 5; r counts from 0 and therefore starts at 1 and goes up by 2.
        for (size_t r = 1; r + 1 < rows.size(); r += 2) {
            const QString& upper = show.seats[size_t(rows[r].front())].level;
            // Happens where the cap at level 5 joins rows: balcony rows 4 and 5 are both level 5,
            // and an order across them would not cover two levels.
            if (upper == show.seats[size_t(rows[r + 1].front())].level)
                continue;
            std::vector<int> taken;
            for (size_t k = r; k <= r + 1; ++k) {
                // The front row gives the smaller half: of three seats, one comes from the front
                // row and two from the row behind.
                const int want = k == r ? count / 2 : count - count / 2;
                int got = 0;
                // Takes the first free seats from the start of the row; unlike in takeSeats(),
                // they need not be next to each other.
                for (int seat : rows[k]) {
                    if (got < want && show.seats[size_t(seat)].order.isEmpty()) {
                        taken.push_back(seat);
                        ++got;
                    }
                }
            }
            // If either row had too few free seats, the partial choice is dropped and the next
            // pair tried. Nothing has been marked on the seats yet, so there is nothing to undo.
            if (int(taken.size()) == count)
                return taken;
        }
        return {};
    }

    // The part of an order on one price level, written as one discount row and, once collected,
    // one ledger row. price is the full price of a seat, ticketPrice what one seat costs after the
    // reduction, and discount the percentage left to pay.
    struct Breakdown {
        QString level;
        int seats = 0;
        double price = 0;
        double ticketPrice = 0;
        double discount = 100;
        double total = 0;
    };

    // Groups the seats by level and prices each group; the map returns the levels in ascending
    // order. The caller adds up the totals. A gift wins over the sale rule and leaves ticket price
    // and total at 0.
    std::vector<Breakdown> priceOrder(const Show& show, const std::vector<int>& seats,
                                      SaleRule rule, bool gift) {
        std::map<QString, int> perLevel;
        for (int s : seats)
            ++perLevel[show.seats[size_t(s)].level];
        std::vector<Breakdown> out;
        for (const auto& [level, n] : perLevel) {
            Breakdown b;
            b.level = level;
            b.seats = n;
            b.price = show.info->prices[size_t(level.toInt() - 1)];
            if (gift) {
                b.discount = 0;
            } else if (rule == SaleRule::Student) {
                // At a price of 580 a student pays 464, so two seats come to 928.
                b.discount = 80;
                b.ticketPrice = round2(b.price * 0.8);
                b.total = round2(b.ticketPrice * n);
            } else if (rule == SaleRule::BuyTwoGetOne) {
                // The integer division counts whole threes, so it has to come before the
                // multiplication: six seats give 6 / 3 * 2 = 4 paid ones. Three seats at 380 cost
                // 760, shown as 253.33 per ticket and a discount of 67.
                b.total = round2(b.price * (n / 3 * 2));
                b.ticketPrice = round2(b.total / n);
                b.discount = std::nearbyint(100.0 * b.ticketPrice / b.price);
            } else if (rule == SaleRule::CouplePackage) {
                // Charges per pair: four seats at 480 are two pairs, 480 * 1.5 * 2 = 1440, or 360
                // per ticket and a discount of 75.
                b.total = round2(b.price * 1.5 * (n / 2));
                b.ticketPrice = round2(b.total / n);
                b.discount = std::nearbyint(100.0 * b.ticketPrice / b.price);
            } else {
                b.ticketPrice = b.price;
                b.total = round2(b.price * n);
            }
            out.push_back(b);
        }
        return out;
    }

    // Only declared here; the nested types are defined after the class, as are the methods that
    // use them.
    struct OrderTables;
    struct DrawnOrder;
    void orders();
    bool drawSaleAndSeats(int i, DrawnOrder& o); // false: no seats left for it
    void drawStateAndTimes(DrawnOrder& o);
    void drawCustomerAndPayment(DrawnOrder& o);
    void awaitingReview(OrderTables& t, int firstIndex);
    void recentlyCollected(OrderTables& t, int firstIndex);
    void addOrderRows(OrderTables& t, const DrawnOrder& o);
    void addOrderRow(OrderTables& t, const DrawnOrder& o);
    void addClientRow(OrderTables& t, const DrawnOrder& o);
    // Not const, because it may draw from m_random.
    int updateNoOf(const DrawnOrder& o);
    void holdSeats(const DrawnOrder& o);
    void addLedgerRows(OrderTables& t, const DrawnOrder& o);
    void members();
    void flushSeats();
    void collections();
    void payment();
    struct MerchTally;
    void merchandise();
    void merchClasses();
    void stockAdditions(MerchTally& tally);
    void merchSales(MerchTally& tally);

    struct Company {
        QString code, name, channel, owner;
    };
    struct ChannelMan {
        int id;
        QString name, company;
    };

    QSqlDatabase& m_db;
    Dialect m_dialect;
    QDate m_today;
    // The source for all the drawing helpers. awaitingReview() and recentlyCollected() swap in one
    // of their own for a while and then put this one back.
    DemoRandom m_random;
    // DrawnOrder::show points into this vector, so it must not grow once shows() has finished.
    std::vector<Show> m_shows;
    // addClientRow() draws an index from 0 to 3, so the order counts: the first four belong to
    // 01001, and the fifth, of 02001, is not used for orders.
    const std::vector<Company> m_companies = {
        {"C0000001", "中国国际旅行社", "01", "01001"},
        {"C0000002", "青年旅行社", "01", "01001"},
        {"C0000003", "华辰科技有限公司工会", "02", "01001"},
        {"C0000004", "大麦票务网", "03", "01001"},
        {"C0000005", "东城旅行社", "01", "02001"},
    };
    // Several people may belong to one company; an order gets the first one listed for its
    // company.
    const std::vector<ChannelMan> m_channelMen = {
        {1, "钱进", "C0000001"}, {2, "冯雪", "C0000001"}, {3, "何平", "C0000002"},
        {4, "蒋涛", "C0000003"}, {5, "韩梅", "C0000004"}, {6, "曹阳", "C0000005"},
    };
};

struct Creator {
    const char* user;
    const char* group;
};

// The tables an order writes to, filled as the orders are drawn.
struct DemoBuilder::OrderTables {
    BatchInserter orders;
    BatchInserter clients;
    BatchInserter discounts;
    BatchInserter ledger;
};

// One drawn order: what the rows of its tables are made of.
struct DemoBuilder::DrawnOrder {
    int index = 0;
    QString code;
    Show* show = nullptr;
    // True for a show before today. A show today counts as still to come, whatever its hour.
    bool past = false;
    bool online = false;
    SaleRule rule = SaleRule::FullPrice;
    QString saleClass;
    bool suite = false;
    size_t section = 0;
    std::vector<int> seats;
    QString status;
    bool gift = false;
    int createDay = 0;
    QDateTime created;
    // Meaningful only while handler is set; the order row then stores it, and otherwise NULL.
    QDateTime handled;
    // Null until the order is collected. addOrderRow() and addLedgerRows() take a set handler as
    // the sign of a collected order, so it must be set together with status "A".
    const Creator* handler = nullptr;
    // A copy and not a pointer like handler, because the creator of an online order is made on the
    // spot and is not in a table.
    Creator creator{};
    QString clientType;
    bool channel = false;
    QString fetchWay;
    std::vector<Breakdown> breakdown;
    double receivables = 0;
    QString payMode;
    QString approve;
    int updateNo = -1; // the source's reassignments; -1: drawn
};

const std::vector<Creator> kCallCentre = {
    {"lina", "01003"},    {"wangfang", "01003"}, {"zhangwei", "01002"}, {"demo", "01001"},
    {"liuyang", "02001"}, {"chenjing", "02002"}, {"zhaolei", "03001"}};
const std::vector<Creator> kHandlers = {
    {"zhangwei", "01002"}, {"demo", "01001"}, {"liuyang", "02001"}};

// Draws the orders in three series with separate index ranges, so that their codes cannot meet: 0
// to 199 for the main one, from 200 for those awaiting review and from 400 for the recently
// collected.
void DemoBuilder::orders() {
    OrderTables t{
        table("QEL_ORDER_SHOW",
              {"NODECODE",         "ORDERCODE",        "PRODUCTCODE",  "SALECLASSCODE",
               "SECTIONCODE",      "ORDERFROM",        "ORDERSTATUS",  "CLIENTTYPE",
               "FETCHWAY",         "INVOICEHEAD",      "ISGIFT",       "ISSUITE",
               "MEMBERID",         "MEMBERCARDNO",     "SEATCOUNT",    "RECEIVABLES",
               "FOREBOOKMONEY",    "PAYMODECODE",      "PAYEEGROUP",   "ISFEEMEMBER",
               "CREATEGROUP",      "CREATEUSER",       "CREATETIME",   "ORDERHANDLERGROUP",
               "ORDERHANDLERUSER", "ORDERHANDLERTIME", "FAILTIME",     "ORDERPASSWORD",
               "SYSTEMBOOKING",    "ISAPPROVE",        "APPROVEGROUP", "APPROVEUSER",
               "APPROVETIME"}),
        table("QEL_ORDER_CLIENT_SHOW",
              {"NODECODE", "ORDERCODE", "PRODUCTCODE", "CNAME", "TEL", "CELLPHONE", "CADDRESS",
               "COMMENT", "IDENTTYPEID", "IDENTCODE", "CHANNEL_CODE", "CHANNEL_COM_CODE",
               "CHANNELMANID", "SALESMANID", "ISCHANNELCOM", "UPDATENO"}),
        table("QEL_ORDER_DISCOUNT_SHOW", {"NODECODE", "ORDERCODE", "PRICELEVEL", "SEATAMOUNT",
                                          "PRICE", "TICKETPRICE", "DISCOUNT", "TOTALPRICE"}),
        table("QEL_REPORT_SHOW", {"NODECODE", "PRODUCTCODE", "ORDERCODE", "SALECLASSCODE",
                                  "PRICELEVEL", "SALESORT", "AMOUNT", "PRICE", "PAYMODECODE",
                                  "ISPLACERESERVE", "ACCOUNTUSER", "ACCOUNTGROUP", "ACCOUNTTIME"})};

    // The draws below keep one order of calls on the random source: the demo data
    // is the same on every build.
    constexpr int kOrders = 200;
    // Draws one order completely and books it before the next begins, since addOrderRows() marks
    // the seats the next draw must avoid.
    for (int i = 0; i < kOrders; ++i) {
        DrawnOrder o;
        // The code follows from i, so an order dropped for lack of seats leaves a gap in the
        // codes. What it has drawn from m_random stays used up.
        if (!drawSaleAndSeats(i, o))
            continue;
        drawStateAndTimes(o);
        drawCustomerAndPayment(o);
        addOrderRows(t, o);
    }
    awaitingReview(t, kOrders);
    recentlyCollected(t, 2 * kOrders);
    // Seats held back for the house: the reports leave them out.
    for (int k = 0; k < 3; ++k)
        t.ledger.add({kNode, QString::fromLatin1(kShows[size_t(k)].code), null(), str("01"),
                      str("1"), str("01"), 2, 0.0, null(), str("Y"), str("demo"), str("01001"),
                      when(kShows[size_t(k)].day - 1, 10, 0)});
    // The rental is booked once, its fee is on the show.
    t.ledger.add({kNode, str("PD000012"), null(), null(), null(), str("04"), 1, 0.0, str("G"),
                  str("N"), str("demo"), str("01001"), when(-10, 11, 0)});
}

// Fills the sale side of the order and chooses its seats, without marking them; holdSeats() does
// that later. The caller must therefore not draw a second order before this one is booked.
bool DemoBuilder::drawSaleAndSeats(int i, DrawnOrder& o) {
    o.index = i;
    // Index 0 becomes 10000001: a leading 1 and the index plus one in seven digits.
    o.code = QStringLiteral("1%1").arg(i + 1, 7, 10, QLatin1Char('0'));
    // Deals the orders out in turn, so index 0 and index 9 both go to the first show. This needs
    // the shows that take orders to be the first ones in kShows.
    o.show = &m_shows[size_t(i % kShowsWithOrders)];
    o.past = o.show->info->day < 0;
    // Order 7 is forced to be a call-centre order, and because of the short circuit it makes no
    // draw here. drawStateAndTimes() completes this special case with status "N".
    o.online = i != 7 && m_random.chance(40);

    o.saleClass = QStringLiteral("01");
    // One roll decides the rule: 1 to 12 buy two get one, 13 to 22 student, 23 to 30 the couple
    // package, but only for the New Year concert. All else is full price.
    const int roll = m_random.range(1, 100);
    if (roll <= 12) {
        o.rule = SaleRule::BuyTwoGetOne;
        o.saleClass = QStringLiteral("02");
    } else if (roll <= 22) {
        o.rule = SaleRule::Student;
        o.saleClass = QStringLiteral("03");
    } else if (roll <= 30 && i % kShowsWithOrders == 5) {
        o.rule = SaleRule::CouplePackage;
        o.saleClass = QStringLiteral("04");
    }
    o.suite = o.rule == SaleRule::BuyTwoGetOne || o.rule == SaleRule::CouplePackage;
    // Drawn for every rule, even though the two suites replace it at once with a number that fits:
    // 3 or 6 seats, or 2 or 4.
    int count = m_random.range(1, 4);
    if (o.rule == SaleRule::BuyTwoGetOne)
        count = m_random.chance(70) ? 3 : 6;
    else if (o.rule == SaleRule::CouplePackage)
        count = 2 * m_random.range(1, 2);
    Show& show = *o.show;
    o.section = size_t(m_random.range(0, int(show.sections.size()) - 1));
    // Only full-price orders may span two levels. The suites need their seats on one level,
    // because priceOrder() counts threes and pairs per level. If no pair of rows has room, the
    // normal search below takes over.
    if (o.rule == SaleRule::FullPrice && count >= 2 && m_random.chance(30))
        o.seats = takeSeatsOverTwoLevels(show, o.section, count);
    if (o.seats.empty())
        o.seats = takeSeats(show, o.section, count);
    return !o.seats.empty();
}

// Chooses the state and then times that agree with it: created before the show, handled after
// creation and before the show begins. Needs the show, the online flag and the suite flag from
// drawSaleAndSeats().
void DemoBuilder::drawStateAndTimes(DrawnOrder& o) {
    // An order for a past show is either collected or cancelled. "U" stands on cancelled online
    // orders and "C" on the others; holdSeats() treats both alike.
    if (o.past)
        o.status = m_random.chance(80) ? QStringLiteral("A") : QString(o.online ? "U" : "C");
    else if (o.online)
        o.status = m_random.pick(std::vector<QString>{"N", "N", "A", "A", "R", "R", "U"});
    else
        o.status = m_random.pick(std::vector<QString>{"B", "B", "B", "A", "A", "A", "C", "R"});
    if (o.index == 7)
        o.status = QStringLiteral("N"); // a call-centre order the desk never lists
    o.gift = !o.suite && m_random.chance(4);

    // Times: a few orders came in yesterday (inside every "last 48 hours" window of
    // today); the others some days before the show, never in the future.
    const int showDay = o.show->info->day;
    if (o.index % 8 == 1 && showDay >= 0)
        o.createDay = -1;
    else
        o.createDay = m_random.range(std::max(-35, showDay - 25), std::min(-3, showDay - 1));
    o.created =
        at(o.createDay, m_random.range(8, 21), m_random.range(0, 59), m_random.range(0, 59));
    if (o.status == QLatin1String("A")) {
        // Collected yesterday at the latest, or on the day of the show if that is earlier, so that
        // no time lies in the future.
        const int lastDay = std::min(showDay, -1);
        // Every third index of a show still to come is collected yesterday without a draw, which
        // keeps that day filled; the others fall anywhere between creation and the last possible
        // day.
        const int day = (o.index % 3 == 0 && !o.past) ? -1 : m_random.range(o.createDay, lastDay);
        // On the day of creation a free choice of hour could fall before the creation time, so 10
        // to 90 minutes are added instead. Creation ends at 21:59:59, so this stays within the
        // same day.
        o.handled = day == o.createDay ? o.created.addSecs(m_random.range(600, 5400))
                                       : at(day, m_random.range(9, 20), m_random.range(0, 59));
        // Affects orders collected on the day of a past show: 20:15 for a show at 19:30 becomes
        // 18:30. Such an order was created at least a day earlier, so it still comes after the
        // creation.
        if (o.handled >= o.show->happen)
            o.handled = o.show->happen.addSecs(-3600);
        o.handler = &m_random.pick(kHandlers);
    }
    o.creator = o.online ? Creator{"web", "01004"} : m_random.pick(kCallCentre);
}

// Draws client type, delivery, payment and review state, and prices the order. It reads seats,
// rule, gift, online and createDay, so these must be set before the call.
void DemoBuilder::drawCustomerAndPayment(DrawnOrder& o) {
    const int typeRoll = m_random.range(1, 100);
    o.clientType = typeRoll <= 25   ? QStringLiteral("1")
                   : typeRoll <= 65 ? QStringLiteral("3")
                   : typeRoll <= 95 ? QStringLiteral("2")
                                    : QStringLiteral("4");
    // Client types "2" and "4" come through a channel company: addClientRow() then adds the
    // company, its contact and perhaps a salesman.
    o.channel = o.clientType == QLatin1String("2") || o.clientType == QLatin1String("4");
    // Six in ten orders get way "1"; the other two ways are the ones for which addClientRow()
    // fills in an address.
    o.fetchWay = QString::number(m_random.range(1, 10) <= 6 ? 1 : m_random.range(2, 3));

    o.breakdown = priceOrder(*o.show, o.seats, o.rule, o.gift);
    for (const Breakdown& b : o.breakdown)
        o.receivables += b.total;
    o.receivables = round2(o.receivables);

    // "M", the member card, is drawn only for client type "1"; other orders have no member number
    // that members() could turn into a member with a card.
    if (o.clientType == QLatin1String("1"))
        o.payMode = m_random.chance(70) ? QStringLiteral("X") : QStringLiteral("M");
    else
        o.payMode = m_random.pick(std::vector<QString>{"X", "X", "X", "B", "B", "K", "G"});
    // An online order cannot be paid in cash, so "X" becomes "B", the bank card.
    if (o.online && o.payMode == QLatin1String("X"))
        o.payMode = QStringLiteral("B");

    // Yesterday's orders get "Y" without a draw. Of the others about 40 percent get "P", 12
    // percent "Y" (a fifth of the remaining 60), and 48 percent stay empty and are stored as NULL.
    // Only "P" comes with an approver and an approval time.
    if (o.createDay == -1)
        o.approve = QStringLiteral("Y");
    else if (m_random.chance(40))
        o.approve = QStringLiteral("P");
    else if (m_random.chance(20))
        o.approve = QStringLiteral("Y");
}

// Orders that came in yesterday and wait for review, enough for the review's
// 48-hour list to hold two full batches of 20: unhandled call-centre orders and
// collected ones of both sources, on shows still to come. They are drawn from a
// source of their own, so every other row of the node stays as it was.
void DemoBuilder::awaitingReview(OrderTables& t, int firstIndex) {
    constexpr int kAwaitingReview = 40;
    DemoRandom own(20261219);
    // The helpers below draw from m_random, so the private source is swapped in for them. The swap
    // after the loop restores the main source exactly as it was; an early return between the two
    // would leave the wrong one in place.
    std::swap(m_random, own);
    int drawn = 0;
    // Stops at 40 orders or after 160 indexes, whichever comes first. The highest index is then
    // 359, below the 400 where recentlyCollected() begins, so the codes stay apart.
    for (int i = firstIndex; drawn < kAwaitingReview && i < firstIndex + 4 * kAwaitingReview; ++i) {
        if (m_shows[size_t(i % kShowsWithOrders)].info->day < 0)
            continue;
        DrawnOrder o;
        if (!drawSaleAndSeats(i, o))
            continue;
        // Stands in for drawStateAndTimes(), which is not called here: status, times, handler and
        // creator are all set in this loop, and gift keeps its default of false.
        o.status =
            o.online ? QStringLiteral("A") : m_random.pick(std::vector<QString>{"B", "B", "A"});
        // Must be set before drawCustomerAndPayment(), which gives an order created on day -1 the
        // review state "Y".
        o.createDay = -1;
        o.created = at(-1, m_random.range(8, 21), m_random.range(0, 59), m_random.range(0, 59));
        if (o.status == QLatin1String("A")) {
            o.handled = o.created.addSecs(m_random.range(600, 5400));
            o.handler = &m_random.pick(kHandlers);
        }
        o.creator = o.online ? Creator{"web", "01004"} : m_random.pick(kCallCentre);
        drawCustomerAndPayment(o); // created yesterday: awaiting review
        addOrderRows(t, o);
        ++drawn;
    }
    std::swap(m_random, own);
}

// Orders of 舞剧《丝路花雨》 (today) collected within the last two days, whose
// source may still be reassigned, one reassigned already, and two collected three
// days ago, which may not. Drawn from a source of their own (codes 10000409 on),
// so every other row of the node stays as it was.
void DemoBuilder::recentlyCollected(OrderTables& t, int firstIndex) {
    // An index into kShows counted from 0: PD000004, the show of today.
    constexpr int kShow = 3;
    struct Planned {
        int day, hour, minute;
        const char* clientType;
        bool online;
        int updateNo;
    };
    const Planned planned[] = {
        {-1, 10, 15, "3", false, 0}, {-1, 16, 40, "3", false, 0}, {-1, 11, 5, "1", false, 0},
        {-1, 14, 20, "2", false, 1}, {-1, 18, 30, "4", false, 0}, {-1, 9, 50, "3", true, 0},
        {-3, 15, 0, "3", false, 0},  {-3, 11, 30, "2", false, 0},
    };
    DemoRandom own(20261220);
    std::swap(m_random, own);
    int i = firstIndex;
    for (const Planned& p : planned) {
        // Moves on to the next index that belongs to the show. From 400 that is 408, which gives
        // the code 10000409; the following ones are nine apart.
        while (i % kShowsWithOrders != kShow)
            ++i;
        DrawnOrder o;
        // The index is raised even if there are no seats; that planned order is then left out, not
        // tried again.
        if (!drawSaleAndSeats(i++, o))
            continue;
        o.online = p.online;
        o.status = QStringLiteral("A");
        // Created one to ten days before it was collected, so never on day -1, and the review
        // state is drawn as for any older order.
        o.createDay = p.day - m_random.range(1, 10);
        o.created = at(o.createDay, m_random.range(8, 21), m_random.range(0, 59));
        o.handled = at(p.day, p.hour, p.minute);
        // Alternates between the first two handlers: i has already been raised and grows by nine
        // from order to order, so it is odd and even in turn.
        o.handler = &kHandlers[size_t(i % 2)];
        o.creator = o.online ? Creator{"web", "01004"} : m_random.pick(kCallCentre);
        drawCustomerAndPayment(o);
        // drawCustomerAndPayment() has drawn a client type of its own, so the planned one is set
        // after it, and channel and pay mode, which depend on it, are brought into line. The
        // prices do not depend on the client type and stay.
        o.clientType = QString::fromLatin1(p.clientType);
        o.channel = o.clientType == QLatin1String("2") || o.clientType == QLatin1String("4");
        const bool member = o.clientType == QLatin1String("1");
        const bool memberPays = o.payMode == QLatin1String("X") || o.payMode == QLatin1String("M");
        // Here members pay with "X" or "M" and nobody else does. A member drawn with "B" changes
        // to "X", and a non-member drawn with "M" changes to "B", which avoids a stored-value
        // payment without a member.
        if (member != memberPays)
            o.payMode = member ? QStringLiteral("X") : QStringLiteral("B");
        o.updateNo = p.updateNo;
        addOrderRows(t, o);
    }
    std::swap(m_random, own);
}

// Writes all rows of one order. addOrderRow() and addClientRow() still draw random values, so they
// must run in this sequence. holdSeats() has to be done before the next order is drawn, since the
// seat search reads the marks it leaves.
void DemoBuilder::addOrderRows(OrderTables& t, const DrawnOrder& o) {
    addOrderRow(t, o);
    addClientRow(t, o);
    for (const Breakdown& b : o.breakdown)
        t.discounts.add(
            {kNode, o.code, b.level, b.seats, b.price, b.ticketPrice, b.discount, b.total});
    holdSeats(o);
    addLedgerRows(t, o);
}

void DemoBuilder::addOrderRow(OrderTables& t, const DrawnOrder& o) {
    static const std::vector<QString> invoiceHeads = {QStringLiteral("北京华辰科技有限公司"),
                                                      QStringLiteral("个人"),
                                                      QStringLiteral("东方文化传媒有限公司")};
    // Only "P" fills the three approver columns, with a time one hour after creation; for "Y" they
    // stay NULL.
    const bool approved = o.approve == QLatin1String("P");
    // Member number and card follow from the index: order 12 gets member 100012 with card
    // 8800100012, so each member order has a member of its own. Others have NULL or, now and then,
    // -1, which members() skips by asking for numbers above 0.
    const bool member = o.clientType == QLatin1String("1");
    const int i = o.index;
    // A braced list evaluates left to right: the draws inside it keep their order.
    t.orders.add({kNode,
                  o.code,
                  QString::fromLatin1(o.show->info->code),
                  o.saleClass,
                  o.show->sections[o.section],
                  o.online ? QStringLiteral("3") : QStringLiteral("2"),
                  o.status,
                  o.clientType,
                  o.fetchWay,
                  m_random.chance(25) ? QVariant(m_random.pick(invoiceHeads)) : null(),
                  str(o.gift ? "Y" : "N"),
                  str(o.suite ? "Y" : "N"),
                  member ? QVariant(100000 + i) : (m_random.chance(20) ? QVariant(-1) : null()),
                  member ? QVariant(QStringLiteral("8800%1").arg(100000 + i)) : null(),
                  int(o.seats.size()),
                  o.receivables,
                  o.status == QLatin1String("B") && m_random.chance(30)
                      ? QVariant(round2(o.receivables * 0.2))
                      : QVariant(0.0),
                  o.payMode,
                  str(o.creator.group),
                  str(o.payMode == QLatin1String("M") ? "Y" : "N"),
                  str(o.creator.group),
                  str(o.creator.user),
                  dateTimeText(o.created),
                  o.handler ? str(o.handler->group) : null(),
                  o.handler ? str(o.handler->user) : null(),
                  o.handler ? QVariant(dateTimeText(o.handled)) : null(),
                  dateTimeText(o.created.addDays(3)),
                  o.status == QLatin1String("R") ? QVariant(m_random.digits(6)) : null(),
                  str(o.online ? "N" : (m_random.chance(95) ? "Y" : "N")),
                  orNull(o.approve),
                  approved ? str("01001") : null(),
                  approved ? str("demo") : null(),
                  approved ? QVariant(dateTimeText(o.created.addSecs(3600))) : null()});
}

// Draws before it looks at a fixed number, so a planned value does not change how many draws the
// order takes.
int DemoBuilder::updateNoOf(const DrawnOrder& o) {
    const int drawn = o.status == QLatin1String("A") && o.channel && m_random.chance(30) ? 1 : 0;
    return o.updateNo >= 0 ? o.updateNo : drawn;
}

// Writes who placed the order. Company, contact and salesman are filled only for channel orders,
// and each optional field has its own draw, made in the order of the column list.
void DemoBuilder::addClientRow(OrderTables& t, const DrawnOrder& o) {
    static const std::vector<QString> comments = {
        QStringLiteral("请下午送达"), QStringLiteral("需要发票"), QStringLiteral("到前台联系"),
        QStringLiteral("老顾客，座位靠走道"), QStringLiteral("送票前请电话确认")};
    // 0 means that no document was given, in about three of ten orders; type and number are then
    // both NULL.
    const int identType = m_random.chance(70) ? m_random.range(1, 3) : 0;
    // Drawn for order 11 too, although that name is replaced right away, so that the later draws
    // do not shift.
    QString name = demoPersonName(m_random);
    if (o.index == 11)
        name = QStringLiteral("Tom O'Brien"); // a name that must be quoted in SQL
    const Company* company = o.channel ? &m_companies[size_t(m_random.range(0, 3))] : nullptr;
    QVariant channelMan, salesman;
    if (company) {
        // The isNull() test keeps the first match: company C0000001 has contacts 1 and 2, and its
        // orders get 1.
        for (const ChannelMan& m : m_channelMen)
            if (m.company == company->code && channelMan.isNull())
                channelMan = m.id;
        if (m_random.chance(80))
            salesman = m_random.range(1, 3);
    }
    t.clients.add({kNode, o.code, QString::fromLatin1(o.show->info->code), name,
                   m_random.chance(50) ? QVariant(demoTelephone(m_random)) : null(),
                   m_random.chance(90) ? QVariant(demoCellPhone(m_random)) : null(),
                   o.fetchWay != QLatin1String("1") ? QVariant(demoAddress(m_random)) : null(),
                   m_random.chance(30) ? QVariant(m_random.pick(comments)) : null(),
                   identType ? QVariant(identType) : null(),
                   identType ? QVariant(demoIdentityCode(m_random, identType)) : null(),
                   company ? QVariant(company->channel) : null(),
                   company ? QVariant(company->code) : null(), channelMan, salesman,
                   str(o.channel ? "Y" : "N"), updateNoOf(o)});
}

// Seats: reserved until collected, sold afterwards; a cancelled order gave its
// seats back.
void DemoBuilder::holdSeats(const DrawnOrder& o) {
    Show& show = *o.show;
    // The seats get "-" instead of the order code: later orders still pass them over, but
    // flushSeats() writes them as free.
    const bool cancelled = o.status == QLatin1String("C") || o.status == QLatin1String("U");
    if (cancelled) {
        // Keep the seats out of later orders' way only while the order is built.
        for (int s : o.seats)
            show.seats[size_t(s)].order = QStringLiteral("-");
        return;
    }
    // The position k within the order decides the free seat: in a buy-two-get-one order of six,
    // positions 2 and 5 become "G". Once collected, they are "S" like the others.
    for (size_t k = 0; k < o.seats.size(); ++k) {
        Seat& seat = show.seats[size_t(o.seats[k])];
        seat.order = o.code;
        if (o.status == QLatin1String("A"))
            seat.status = QStringLiteral("S");
        else
            seat.status = o.rule == SaleRule::BuyTwoGetOne && k % 3 == 2 ? QStringLiteral("G")
                                                                         : QStringLiteral("B");
    }
}

void DemoBuilder::addLedgerRows(OrderTables& t, const DrawnOrder& o) {
    // The ledger records sales only, and an order without a handler has not been collected.
    if (!o.handler)
        return;
    // The gift test comes first, because a gift order may also have a sale rule. Full price is
    // "01" and any reduced or package sale "02".
    const QString sort = o.gift                          ? QStringLiteral("03")
                         : o.rule == SaleRule::FullPrice ? QStringLiteral("01")
                                                         : QStringLiteral("02");
    for (const Breakdown& b : o.breakdown)
        t.ledger.add({kNode, QString::fromLatin1(o.show->info->code), o.code, o.saleClass, b.level,
                      sort, b.seats, b.total, o.payMode, str("N"), str(o.handler->user),
                      str(o.handler->group), dateTimeText(o.handled)});
}

// The member of every member order, with a card; those who booked with their
// stored value hold one. Balances follow the member number, every seventh is low.
void DemoBuilder::members() {
    // Builds the members in the database from the order and client rows, which are there because
    // the inserters of orders() have been destroyed by now. The "% 7" is the SQL remainder and no
    // placeholder for arg(), since no digit follows the percent sign directly. Member 100005
    // leaves 3, so the balance is 300 * 3 + 50 = 950; member 100002 leaves 0 and has 50.
    exec(m_db, QStringLiteral(
                   "INSERT INTO QEL_MEMBER (NODECODE, MEMBERID, CARDNO, CNAME, CELLPHONE, "
                   "ISSTOREDVALUE, BALANCE, ISVALID, CREATETIME) SELECT o.NODECODE, o.MEMBERID, "
                   "o.MEMBERCARDNO, c.CNAME, c.CELLPHONE, CASE WHEN o.ISFEEMEMBER = 'Y' THEN 'Y' "
                   "ELSE 'N' END, 300 * (o.MEMBERID % 7) + 50, 'Y', '%1' FROM QEL_ORDER_SHOW o "
                   "JOIN QEL_ORDER_CLIENT_SHOW c ON c.NODECODE = o.NODECODE AND c.ORDERCODE = "
                   "o.ORDERCODE WHERE o.NODECODE = '%2' AND o.MEMBERID > 0")
                   .arg(when(-300, 10, 0), kNode));
}

// What collecting the orders left behind: their payments and printed tickets; and
// the node's ticket faces, the New Year concert with one of its own.
void DemoBuilder::collections() {
    // One payment per collected order, over what was left after the deposit. addOrderRow() gives a
    // deposit only to orders in state "B", so in this data the amount equals the receivables.
    exec(m_db, QStringLiteral("INSERT INTO QEL_ORDER_PAY (NODECODE, ORDERCODE, PAYMODECODE, "
                              "MEMBERID, AMOUNT, PAYGROUP, PAYUSER, PAYTIME) SELECT NODECODE, "
                              "ORDERCODE, PAYMODECODE, MEMBERID, RECEIVABLES - FOREBOOKMONEY, "
                              "ORDERHANDLERGROUP, ORDERHANDLERUSER, ORDERHANDLERTIME FROM "
                              "QEL_ORDER_SHOW WHERE NODECODE = '%1' AND ORDERSTATUS = 'A' ORDER BY "
                              "ORDERCODE")
                   .arg(kNode));
    // One ticket per seat of a collected order. The seats are read back from their table, so
    // flushSeats() must have run, otherwise nothing would be printed. Cancelled orders have no
    // seats there.
    exec(m_db, QStringLiteral("INSERT INTO QEL_TICKET_PRINT (NODECODE, ORDERCODE, SEATCODE, "
                              "FACECODE, PRINTUSER, PRINTTIME) SELECT s.NODECODE, s.ORDERCODE, "
                              "s.SEATCODE, '01', o.ORDERHANDLERUSER, o.ORDERHANDLERTIME FROM "
                              "QEL_SEAT_SHOW s JOIN QEL_ORDER_SHOW o ON o.NODECODE = s.NODECODE "
                              "AND o.ORDERCODE = s.ORDERCODE WHERE s.NODECODE = '%1' AND "
                              "o.ORDERSTATUS = 'A'")
                   .arg(kNode));
    auto faces = table("QEL_TICKET_FACE", {"NODECODE", "FACECODE", "CNAME", "PRODUCTCODE",
                                           "SECTIONCODE", "TITLE", "PAPERWIDTH", "PAPERHEIGHT"});
    faces.add({kNode, str("01"), str("标准票面"), null(), null(), str("城市剧院"), 80.0, 150.0});
    faces.add({kNode, str("02"), str("新年音乐会纪念票"), str("PD000006"), null(),
               str("城市剧院 · 新年音乐会"), 90.0, 160.0});
}

// Writes the seats once, in their final state, after the last order has been drawn. Doing it
// earlier would mean an update for each seat an order takes.
void DemoBuilder::flushSeats() {
    auto seats =
        table("QEL_SEAT_SHOW", {"NODECODE", "PRODUCTCODE", "SECTIONCODE", "FLOORNO", "ROWNO",
                                "SEATCODE", "SEATNO", "STATUS", "KIND", "PRICELEVEL", "X", "Y",
                                "ORDERCODE", "SALEGROUP", "SALEUSER", "SALETIME"});
    for (const Show& show : m_shows) {
        for (const Seat& s : show.seats) {
            // A seat marked "-" by a cancelled order counts as free: it gets "F" and no order
            // code. Its mark exists only in memory.
            const bool taken = !s.order.isEmpty() && s.order != QLatin1String("-");
            seats.add({kNode, QString::fromLatin1(show.info->code), s.section, s.floor, s.row,
                       s.code, s.seatNo, taken ? s.status : QStringLiteral("F"), s.place.kind,
                       s.level, s.place.x, s.place.y, taken ? QVariant(s.order) : null(), null(),
                       null(), null()});
        }
    }
}

void DemoBuilder::payment() {
    struct PayMode {
        const char* code;
        const char* name;
        const char* ename;
        const char* display;
    };
    const std::vector<PayMode> modes = {
        {"A", "支付宝", "Alipay", "01"},      {"B", "银行卡", "Bank card", "02"},
        {"G", "挂账", "On account", "03"},    {"X", "现金", "Cash", "04"},
        {"K", "信用卡", "Credit card", "05"}, {"M", "会员卡", "Member card", "06"},
        {"C", "支票", "Cheque", "07"},
    };
    auto payModes = table("QEL_PAYMODE", {"PAYMODECODE", "CNAME", "ENAME", "DISPLAY"});
    auto display =
        table("QEL_PAYMODE_DISPLAY", {"NODECODE", "PAYMODECODE", "ACTIONMODULE", "ISPRINTNOTE"});
    for (const PayMode& m : modes) {
        payModes.add({str(m.code), str(m.name), str(m.ename), str(m.display)});
        // Orders on account or on a member card print a statement when collected.
        const bool printsNote = QByteArray(m.code) == "G" || QByteArray(m.code) == "M";
        // Three rows per pay mode, one for each module. For "G" and "M" the modules 02 and 03 get
        // "Y" and 01 gets "N".
        for (const char* module : {"01", "02", "03"})
            display.add({kNode, str(m.code), str(module),
                         str(printsNote && QByteArray(module) != "01" ? "Y" : "N")});
    }
    auto credit = table("QEL_CREDIT_COMPONY",
                        {"NODECODE", "COMPONY_CODE", "COMPONY_NAME", "OWNERCODE", "ISVALID"});
    credit.add({kNode, str("0001"), str("北京文化发展有限公司"), str("01001"), str("Y")});
    credit.add({kNode, str("0002"), str("演艺集团工会"), str("01001"), str("Y")});
    credit.add({kNode, str("0003"), str("华夏会展有限公司"), str("01001"), str("N")});
    credit.add({kNode, str("0004"), str("东城区文化馆"), str("02001"), str("Y")});
}

struct MerchItem {
    const char* code;
    const char* cls;
    const char* name;
    const char* ename;
    double price;
};

// Tallies and sales refer to items by position: merchSales() names 0, 1, 3, 4 and 5 directly, so
// new items belong at the end.
const std::vector<MerchItem> kMerchItems = {
    {"00000001", "0001", "剧院纪念T恤", "T-shirt", 80},
    {"00000002", "0001", "帆布手提袋", "Tote bag", 45},
    {"00000003", "0001", "冰箱贴", "Fridge magnet", 25},
    {"00000004", "0001", "明信片套装", "Postcards", 30},
    {"00000005", "0002", "矿泉水", "Water", 5},
    {"00000006", "0002", "咖啡", "Coffee", 28},
    {"00000007", "0002", "橙汁", "Orange juice", 15},
    {"00000008", "0003", "《雷雨》节目册", "Storm programme", 20},
    {"00000009", "0003", "演出季手册", "Season guide", 10},
};

// Per merchandise item: what was added to its stock, what was sold, and when it
// was first added.
struct DemoBuilder::MerchTally {
    // The three lists have one entry per item, in the order of kMerchItems, and the counts start
    // at 0.
    std::vector<int> added = std::vector<int>(kMerchItems.size());
    std::vector<int> sold = std::vector<int>(kMerchItems.size());
    std::vector<QString> firstAdded = std::vector<QString>(kMerchItems.size());
};

// The stock row of an item needs the sums of its additions and sales, so it is written last:
// TOTALAMOUNT is what was added, AMOUNT what is left after the sales.
void DemoBuilder::merchandise() {
    merchClasses();
    MerchTally tally;
    stockAdditions(tally);
    merchSales(tally);
    const auto& items = kMerchItems;
    auto sells = table("QEL_SELL_SHOW", {"NODECODE", "SELLCODE", "SELLCLASSCODE", "CNAME", "ENAME",
                                         "AMOUNT", "PRICE", "TOTALAMOUNT", "OWNERCODE",
                                         "CREATEUSER", "CREATETIME", "CHANGETIME"});
    for (size_t i = 0; i < items.size(); ++i)
        sells.add({kNode, str(items[i].code), str(items[i].cls), str(items[i].name),
                   str(items[i].ename), tally.added[i] - tally.sold[i], items[i].price,
                   tally.added[i], str("01001"), str(i % 2 == 0 ? "demo" : "zhangwei"),
                   tally.firstAdded[i], when(-1, 18, 0)});
}

void DemoBuilder::merchClasses() {
    auto classes =
        table("QEL_SELL_CLASS_SHOW", {"NODECODE", "SELLCLASSCODE", "CNAME", "ENAME", "DESCRIPTION",
                                      "OWNERCODE", "CREATEUSER", "CREATETIME"});
    classes.add({kNode, str("0001"), str("纪念品"), str("Souvenirs"), str("剧院自营纪念品"),
                 str("01001"), str("demo"), when(-200, 10, 0)});
    classes.add({kNode, str("0002"), str("饮品"), str("Drinks"), str("休息厅饮品"), str("01001"),
                 str("demo"), when(-200, 10, 5)});
    classes.add({kNode, str("0003"), str("节目册"), str("Programmes"), null(), str("01001"),
                 str("demo"), when(-150, 15, 0)});
}

void DemoBuilder::stockAdditions(MerchTally& tally) {
    const auto& items = kMerchItems;
    auto ups =
        table("QEL_SELL_UP_SHOW", {"NODECODE", "SELLCODE", "SELLCLASSCODE", "AMOUNT", "PRICE",
                                   "OWNERCODE", "GROUPCODE", "CREATUSER", "CREATETIME"});
    for (size_t i = 0; i < items.size(); ++i) {
        // One, two or three additions, in turn from item to item, so that the stock history has
        // items with one entry and with several.
        const int additions = 1 + int(i % 3);
        for (int a = 0; a < additions; ++a) {
            // Between 20 and 100 pieces, in tens.
            const int amount = m_random.range(2, 10) * 10;
            // Additions to one item are 20 days apart. The third one of item 2 falls on day -60 +
            // 40 + 2 = -18 at 11:30. The first additions are on days -60 to -52, before the first
            // sale on day -30.
            const QString time = when(-60 + a * 20 + int(i), 9 + a, 30);
            if (a == 0)
                tally.firstAdded[i] = time;
            tally.added[i] += amount;
            const bool byDemo = (i + size_t(a)) % 2 == 0;
            ups.add({kNode, str(items[i].code), str(items[i].cls), amount, items[i].price,
                     str("01001"), str(byDemo ? "01001" : "01002"),
                     str(byDemo ? "demo" : "zhangwei"), time});
        }
    }
}

void DemoBuilder::merchSales(MerchTally& tally) {
    const auto& items = kMerchItems;
    auto sales =
        table("QEL_SELL_SALE_SHOW", {"NODECODE", "SELLSALECODE", "AMOUNT", "RECEIVABLES",
                                     "PAYMODECODE", "CREATEGROUP", "CREATEUSER", "CREATETIME"});
    auto lines =
        table("QEL_SELL_SALE_DISCOUNT_SHOW",
              {"NODECODE", "SELLSALECODE", "ORDERCODE", "SELLCODE", "SELLCLASSCODE", "AMOUNT",
               "PRICE", "DISCOUNT", "MONEY", "ISPAYED", "CREATEGROUP", "CREATEUSER", "CREATETIME"});
    int lineNo = 0;
    // Writes one sale line, counts it in the tally and returns its money for the caller's sum. An
    // empty sale code becomes NULL: the line belongs to no finished sale. Line codes run on across
    // all sales.
    auto line = [&](const QString& sale, size_t item, int amount, int discount, int state,
                    const Creator& by, const QString& time) {
        // discount is the percentage left to pay: three T-shirts at 80 with 90 percent come to
        // 216.
        const double money = round2(items[item].price * amount * discount / 100.0);
        lines.add({kNode, orNull(sale),
                   QStringLiteral("L%1").arg(++lineNo, 7, 10, QLatin1Char('0')),
                   str(items[item].code), str(items[item].cls), amount, items[item].price, discount,
                   money, state, str(by.group), str(by.user), time});
        // State 3 is the cancelled line, whose goods are still in stock. An open basket, state 1,
        // already takes its pieces off.
        if (state != 3)
            tally.sold[item] += amount;
        return money;
    };
    const std::vector<Creator> clerks = {{"zhangwei", "01002"}, {"demo", "01001"}};
    // One sale a day from day -30 to day -6, with the two clerks taking turns.
    for (int s = 0; s < 25; ++s) {
        const QString code = QStringLiteral("S%1").arg(s + 1, 7, 10, QLatin1Char('0'));
        const Creator& by = clerks[size_t(s % 2)];
        const QDateTime time = at(-30 + s, m_random.range(18, 21), m_random.range(0, 59));
        int amount = 0;
        double money = 0;
        const int count = m_random.range(1, 3);
        for (int k = 0; k < count; ++k) {
            size_t item = size_t(m_random.range(0, int(items.size()) - 1));
            if (item == 3) // the postcards never sold: they may still be deleted
                item = 4;
            const int n = m_random.range(1, 3);
            amount += n;
            // The lines are 30 seconds apart, the last one at most a minute after the start, so
            // the sale row at 120 seconds comes after all of them. One line in five or so is sold
            // at 90 percent.
            money += line(code, item, n, m_random.chance(20) ? 90 : 100, 2, by,
                          dateTimeText(time.addSecs(k * 30)));
        }
        sales.add({kNode, code, amount, round2(money),
                   m_random.pick(std::vector<QString>{"X", "B", "K"}), str(by.group), str(by.user),
                   dateTimeText(time.addSecs(120))});
    }
    // A cancelled line and an open basket of the demo operator.
    line(QString(), 0, 1, 100, 3, clerks[1], when(-2, 19, 0));
    // Two lines in state 1 without a sale row, both by the demo user: two coffees and a tote bag
    // at 90 percent.
    line(QString(), 5, 2, 100, 1, clerks[1], when(-1, 19, 10));
    line(QString(), 1, 1, 90, 1, clerks[1], when(-1, 19, 11));
}

} // namespace

// Loads the whole node in one transaction, which also keeps the row-by-row inserts on SQLite
// cheap. The commit is the last step, so an exception on the way skips it.
void loadDemoData(QSqlDatabase& db, Dialect dialect, const QDate& today) {
    Transaction transaction(db);
    {
        // The block ends the builder before the sequences are set. Its inserters are local to its
        // methods and have been flushed by the time build() returns.
        DemoBuilder builder(db, dialect, today);
        builder.build();
    }
    // Many rows above bring ids of their own, which does not move a PostgreSQL sequence on, so
    // this has to follow the last insert.
    syncSequences(db, dialect);
    transaction.commit();
}

} // namespace qel::server
