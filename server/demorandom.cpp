/*
 * Builds made-up Chinese personal data: names, phone numbers, addresses and identity document
 * numbers. Each function assembles one string from fixed text, entries picked from the constant
 * lists and values drawn from the caller's DemoRandom. That generator is the only state passed
 * between calls, so adding, removing or reordering draws can shift the values that follow. Nothing
 * here remembers earlier results, so callers needing distinct values must check for duplicates
 * themselves.
 */
#include "demorandom.h"

namespace qel::server {

namespace {
// These lists are built during static initialization, so the functions below must not be called
// from another source file's static initializers, where the lists may still be empty.
const std::vector<QString> kSurnames = {
    QStringLiteral("王"),   QStringLiteral("李"),  QStringLiteral("张"), QStringLiteral("刘"),
    QStringLiteral("陈"),   QStringLiteral("杨"),  QStringLiteral("赵"), QStringLiteral("黄"),
    QStringLiteral("周"),   QStringLiteral("吴"),  QStringLiteral("徐"), QStringLiteral("孙"),
    QStringLiteral("胡"),   QStringLiteral("朱"),  QStringLiteral("高"), QStringLiteral("林"),
    QStringLiteral("何"),   QStringLiteral("郭"),  QStringLiteral("马"), QStringLiteral("罗"),
    QStringLiteral("欧阳"), QStringLiteral("司马")};
const std::vector<QString> kGivenNames = {
    QStringLiteral("伟"),   QStringLiteral("芳"),   QStringLiteral("娜"),   QStringLiteral("敏"),
    QStringLiteral("静"),   QStringLiteral("丽"),   QStringLiteral("强"),   QStringLiteral("磊"),
    QStringLiteral("军"),   QStringLiteral("洋"),   QStringLiteral("勇"),   QStringLiteral("艳"),
    QStringLiteral("杰"),   QStringLiteral("娟"),   QStringLiteral("涛"),   QStringLiteral("明"),
    QStringLiteral("秀英"), QStringLiteral("建国"), QStringLiteral("晓东"), QStringLiteral("海燕"),
    QStringLiteral("志强"), QStringLiteral("雪梅"), QStringLiteral("文博"), QStringLiteral("子涵"),
    QStringLiteral("雨轩"), QStringLiteral("浩然"), QStringLiteral("欣怡"), QStringLiteral("思远")};
const std::vector<QString> kDistricts = {
    QStringLiteral("北京市东城区"), QStringLiteral("北京市西城区"), QStringLiteral("北京市朝阳区"),
    QStringLiteral("北京市海淀区"), QStringLiteral("北京市丰台区")};
const std::vector<QString> kStreets = {
    QStringLiteral("建国门内大街"), QStringLiteral("复兴门外大街"), QStringLiteral("中关村大街"),
    QStringLiteral("朝阳北路"),     QStringLiteral("东直门南大街"), QStringLiteral("西四北大街")};
const std::vector<QString> kMobilePrefixes = {
    QStringLiteral("130"), QStringLiteral("135"), QStringLiteral("138"), QStringLiteral("139"),
    QStringLiteral("150"), QStringLiteral("186"), QStringLiteral("189")};
} // namespace

// Both lists mix one- and two-character entries, so a name has two to four characters, such as 王伟
// or 欧阳建国.
QString demoPersonName(DemoRandom& random) {
    return random.pick(kSurnames) + random.pick(kGivenNames);
}

// A three-digit prefix plus eight digits gives an 11-digit number.
QString demoCellPhone(DemoRandom& random) {
    return random.pick(kMobilePrefixes) + random.digits(8);
}

// The leading digit is drawn separately to keep it within 6 to 8; seven more complete the
// eight-digit local number.
QString demoTelephone(DemoRandom& random) {
    return QStringLiteral("010-") + QString::number(random.range(6, 8)) + random.digits(7);
}

QString demoAddress(DemoRandom& random) {
    return random.pick(kDistricts) + random.pick(kStreets) + QString::number(random.range(1, 199)) +
           QStringLiteral("号") + QString::number(random.range(1, 30)) + QStringLiteral("层");
}

QString demoIdentityCode(DemoRandom& random, int identTypeId) {
    switch (identTypeId) {
    case 1: { // 18 characters: region, birth date, sequence
        // Month and day are zero-padded to two places so the date always fills eight characters:
        // 1987, 3 and 5 give 19870305. Stopping at day 28 keeps the date valid in every month,
        // February included.
        const QString birth = QStringLiteral("%1%2%3")
                                  .arg(random.range(1950, 2008))
                                  .arg(random.range(1, 12), 2, 10, QLatin1Char('0'))
                                  .arg(random.range(1, 28), 2, 10, QLatin1Char('0'));
        // The lengths add up to 4 + 2 + 8 + 4 = 18.
        return QStringLiteral("1101") + random.digits(2) + birth + random.digits(4);
    }
    case 2:
        return QStringLiteral("E") + random.digits(8);
    // Any id other than 1 or 2, including zero or negative, gets this format instead of an error.
    default:
        return QStringLiteral("军字第") + random.digits(7) + QStringLiteral("号");
    }
}

} // namespace qel::server
