/*
 * Turns a certificate's end into a count of calendar days and a Russian sentence about it.
 * certificateExpiryWarning() takes the count from certificateDaysLeft() and, for days still to
 * come, its wording from daysText().
 */
#include "ui/app/core/CertificateExpiry.h"

#include <cstdio>

#include "base/DateText.h"

namespace kordon::ui {
namespace {

std::string dottedDate(std::chrono::year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", unsigned(date.day()), unsigned(date.month()),
                  int(date.year()));
    return text;
}

}  // namespace

int certificateDaysLeft(std::chrono::sys_seconds notAfter, std::chrono::year_month_day today) {
    const std::chrono::year_month_day lastDay = localDateOf(notAfter);
    // sys_days makes the difference one of whole dates across month and year ends: 2 March less 27
    // February is 3 in a common year.
    return static_cast<int>(
        (std::chrono::sys_days(lastDay) - std::chrono::sys_days(today)).count());
}

std::string daysText(int days) {
    const int lastTwo = days % 100;
    const int last = days % 10;
    const char* word = "дней";
    // 11 to 14 take "дней" whatever their last digit: 12 and 112 do, while 22 gives "дня".
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = "день";
        else if (last >= 2 && last <= 4)
            word = "дня";
    }
    return std::to_string(days) + " " + word;
}

std::optional<std::string> certificateExpiryWarning(std::chrono::sys_seconds notAfter,
                                                    std::chrono::year_month_day today) {
    const int days = certificateDaysLeft(notAfter, today);
    if (days > kExpiryWarningDays)
        return std::nullopt;
    const std::string end = dottedDate(localDateOf(notAfter));
    if (days < 0)
        return "Срок действия сертификата подписи истёк " + end + ".";
    if (days == 0)
        return "Срок действия сертификата подписи истекает сегодня (" + end + ").";
    // The verb must agree with daysText(): "остался 21 день", but "осталось 11 дней".
    const bool one = days % 10 == 1 && days % 100 != 11;
    return std::string("До окончания срока действия сертификата подписи ") +
           (one ? "остался " : "осталось ") + daysText(days) + " (по " + end + ").";
}

}  // namespace kordon::ui
